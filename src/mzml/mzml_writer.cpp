// The mzML document: file level, spectra, index and checksum. Every number goes
// through the locale-free formatter; every byte written goes through the SHA-1.
#include "mzml/mzml_writer.h"

#include <fcntl.h>
#include <nettle/sha1.h>
#include <unistd.h>

#include <cctype>
#include <charconv>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "base/file_name.h"
#include "base/hex.h"
#include "mzml/mzml_arrays.h"
#include "spectra/number_format.h"
#include "spectra/spectrum_file_writer.h"

namespace quillon {
namespace {

// These are upper limits, not fixed widths, since numberText drops trailing zeros. NumberCapacity
// is derived from MzDecimals, so a larger count for another constant has to stay within that
// capacity.
constexpr int MzDecimals = 10;
constexpr int ValueDecimals = 6;
constexpr int TimeDecimals = 10;
// A wait of zero seconds polls the future without blocking.
bool ready(const std::shared_future<std::string>& f) {
  return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

constexpr std::string_view SpectrumIndent = "        ";
// Holds the place of the input's SHA-1 while it is computed.
constexpr std::string_view Sha1Placeholder = "0000000000000000000000000000000000000000";

// `value` at `decimals`, without the zeros a shorter text says as well; into
// `text`, which holds fixedCapacity(MzDecimals + 4).
std::string_view numberText(char* text, double value, int decimals) {
  std::size_t n = formatFixed(text, value, decimals);
  // Only text with a decimal point is trimmed, otherwise 100 would shrink to 1. 445.1200000000
  // becomes 445.12, and 500.0000000000 loses its zeros and then the point.
  if (std::string_view(text, n).find('.') != std::string_view::npos) {
    while (n > 0 && text[n - 1] == '0') --n;
    if (n > 0 && text[n - 1] == '.') --n;
  }
  // A tiny negative value can be rounded and trimmed down to -0; it is written as plain 0.
  if (n == 2 && text[0] == '-' && text[1] == '0') n = 1, text[0] = '0';
  return {text, n};
}
constexpr std::size_t NumberCapacity = fixedCapacity(MzDecimals + 4);

void appendNumber(std::string& out, double value, int decimals) {
  char text[NumberCapacity];
  out += numberText(text, value, decimals);
}

// Integers through to_chars: no locale, no allocation.
std::string_view integerText(char (&text)[24], long long value) {
  // The longest long long takes 20 characters with its sign, so 24 always suffice and the error
  // code needs no look.
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return {text, static_cast<std::size_t>(end - text)};
}

void appendInteger(std::string& out, long long value) {
  char text[24];
  out += integerText(text, value);
}

// Meant for text and for attribute values in double quotes, which is why an apostrophe may stay as
// it is. Bytes from 0x80 up pass unchanged, so UTF-8 text survives.
void appendEscaped(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default:
        // Control characters have no place in XML 1.0 text.
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') c = ' ';
        out += c;
    }
  }
}

// cv names the vocabulary of the accession and has to match an id in the cvList that begin()
// writes, here MS or UO.
struct Unit {
  const char* cv;
  const char* accession;
  const char* name;
};
constexpr Unit MzUnit{"MS", "MS:1000040", "m/z"};
constexpr Unit CountsUnit{"MS", "MS:1000131", "number of detector counts"};
constexpr Unit MinuteUnit{"UO", "UO:0000031", "minute"};
constexpr Unit MillisecondUnit{"UO", "UO:0000028", "millisecond"};
constexpr Unit VoltUnit{"UO", "UO:0000218", "volt"};
constexpr Unit ElectronvoltUnit{"UO", "UO:0000266", "electronvolt"};

// An activation as the filter line writes it, and its term.
struct Activation {
  const char* word;
  CvTerm term;
  CvTerm supplemental;  // the term of a second activation of this kind
};
// Words are matched exactly, in lower case. A null supplemental accession marks a kind that has no
// term as second activation, and activation() tests for it before writing.
constexpr Activation Activations[] = {
    {"cid", {"MS:1000133", "collision-induced dissociation"}, {"MS:1002679", "supplemental collision-induced dissociation"}},
    {"hcd", {"MS:1000422", "beam-type collision-induced dissociation"},
     {"MS:1002678", "supplemental beam-type collision-induced dissociation"}},
    {"etd", {"MS:1000598", "electron transfer dissociation"}, {nullptr, nullptr}},
    {"ecd", {"MS:1000250", "electron capture dissociation"}, {nullptr, nullptr}},
    {"pqd", {"MS:1000599", "pulsed q dissociation"}, {nullptr, nullptr}},
    {"mpd", {"MS:1000262", "infrared multiphoton dissociation"}, {nullptr, nullptr}},
    {"pd", {"MS:1000435", "photodissociation"}, {nullptr, nullptr}},
};

// Null for an unknown or empty word; activation() then falls back to the general term or leaves
// the second activation out.
const Activation* activationOf(std::string_view word) {
  for (const Activation& a : Activations) {
    if (word == a.word) return &a;
  }
  return nullptr;
}

// A folder as the path of a file URI: what a URI reserves is percent-encoded.
std::string uriPath(std::string_view folder) {
  static constexpr char Digits[] = "0123456789ABCDEF";
  std::string text;
  for (const char c : folder) {
    const auto u = static_cast<unsigned char>(c);
    // The unsigned copy is needed because isalnum is undefined for negative values. The slash
    // stays, so the folder keeps its structure; a space becomes %20 and a percent sign %25.
    if (std::isalnum(u) || std::string_view("/-._~!$&'()*+,;=:@").find(c) != std::string_view::npos) {
      text += c;
    } else {
      text += '%';
      text += Digits[u >> 4];
      text += Digits[u & 15];
    }
  }
  return text;
}

// "2009-04-29T10:15:00Z" of an OLE automation date; "" when it names no date.
std::string isoTime(double oleDate) {
  // Tested before the cast to time_t, which is undefined for NaN, infinity and values out of
  // range. A date of 0 is taken as no date.
  if (!std::isfinite(oleDate) || oleDate < 1.0 || oleDate > 2958465.0) return {};
  // 25570.5 is 1.5 days after 1970-01-01, so 129600 seconds or 1970-01-02T12:00:00Z. Rounding is
  // needed because most fractions of a day are not exact in binary, and cutting them off could
  // lose a second.
  const double seconds = std::round((oleDate - 25569.0) * 86400.0);  // 25569: 1970-01-01
  const auto t = static_cast<std::time_t>(seconds);
  std::tm parts{};
  if (gmtime_r(&t, &parts) == nullptr) return {};
  char text[32];
  if (std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts) == 0) return {};
  return text;
}

// Only the value is escaped. Accession and name are appended as they are, so they must not be null
// and must hold no XML special characters, as is the case for the literals and tables used here.
// An empty value still writes the attribute.
void cv(std::string& s, int indent, const char* accession, const char* name, std::string_view value = {},
               const Unit* unit = nullptr) {
  s.append(static_cast<std::size_t>(indent), ' ');
  s += "<cvParam cvRef=\"MS\" accession=\"";
  s += accession;
  s += "\" name=\"";
  s += name;
  s += "\" value=\"";
  appendEscaped(s, value);
  s += '"';
  if (unit != nullptr) {
    s += " unitCvRef=\"";
    s += unit->cv;
    s += "\" unitAccession=\"";
    s += unit->accession;
    s += "\" unitName=\"";
    s += unit->name;
    s += '"';
  }
  s += "/>\n";
}

void cvNumber(std::string& s, int indent, const char* accession, const char* name, double value,
                     int decimals, const Unit* unit) {
  char text[NumberCapacity];
  cv(s, indent, accession, name, numberText(text, value, decimals), unit);
}

// The ids keep the input's: their form names the nativeID format.
void sourceFormat(std::string& s, FileFormat format, std::string_view firstId) {
  // The first id decides for the whole file. An id of neither form, such as index=0 or an empty
  // one, gets the last term.
  if (firstId.starts_with("controllerType=")) {
    cv(s, 10, "MS:1000768", "Thermo nativeID format");
  } else if (firstId.starts_with("scan=")) {
    cv(s, 10, "MS:1000776", "scan number only nativeID format");
  } else {
    cv(s, 10, "MS:1000824", "no nativeID format");
  }
  switch (format) {
    case FileFormat::ThermoRaw:
      return cv(s, 10, "MS:1000563", "Thermo RAW format");
    case FileFormat::Mzml:
      return cv(s, 10, "MS:1000584", "mzML format");
    case FileFormat::Mzxml:
      return cv(s, 10, "MS:1000566", "ISB mzXML format");
    case FileFormat::Unknown:
      return;
  }
}

// Expects the peaks in ascending m/z order, since the first and last are written as lowest and
// highest. Base peak and total ion current come from the scan header and are not computed from the
// peaks.
void spectrumTerms(std::string& s, const ScanDetails& d, const PeakArray& peaks) {
  // Holds the characters behind the view that integerText returns, so it has to live until cv has
  // copied them.
  char number[24];
  // A level of 0 or less counts as MS1, the same choice that MzmlSpectrumOrder::next makes, so the
  // terms and the parent links agree.
  const int level = d.msLevel > 0 ? d.msLevel : 1;
  if (level == 1) {
    cv(s, 10, "MS:1000579", "MS1 spectrum");
  } else {
    cv(s, 10, "MS:1000580", "MSn spectrum");
  }
  cv(s, 10, "MS:1000511", "ms level", integerText(number, level));
  if (d.zoom) cv(s, 10, "MS:1000497", "zoom scan");
  // Any other polarity character writes no term, which leaves the polarity open.
  if (d.polarity == '+') cv(s, 10, "MS:1000130", "positive scan");
  if (d.polarity == '-') cv(s, 10, "MS:1000129", "negative scan");
  if (d.profile) {
    cv(s, 10, "MS:1000128", "profile spectrum");
  } else {
    cv(s, 10, "MS:1000127", "centroid spectrum");
  }
  cvNumber(s, 10, "MS:1000504", "base peak m/z", d.header.basePeakMz, MzDecimals, &MzUnit);
  cvNumber(s, 10, "MS:1000505", "base peak intensity", d.header.basePeakIntensity, ValueDecimals, &CountsUnit);
  cvNumber(s, 10, "MS:1000285", "total ion current", d.header.totalIonCurrent, ValueDecimals, &CountsUnit);
  if (!peaks.empty()) {
    cvNumber(s, 10, "MS:1000528", "lowest observed m/z", peaks.front().mz, MzDecimals, &MzUnit);
    cvNumber(s, 10, "MS:1000527", "highest observed m/z", peaks.back().mz, MzDecimals, &MzUnit);
  }
}

// A monoisotopic m/z outside the isolation window belongs to another ion.
bool insideWindow(const PrecursorDetails& p) {
  // Written as a negation so that NaN is refused along with 0 and negative values.
  if (!(p.monoisotopicMz > 0.0)) return false;
  if (p.lowerOffset <= 0.0 && p.upperOffset <= 0.0) return true;  // no window known
  // With a target of 500 and offsets of 1 on both sides, 499.5 is inside and 498.9 is not. Both
  // edges belong to the window.
  return p.isolationMz - p.lowerOffset <= p.monoisotopicMz && p.monoisotopicMz <= p.isolationMz + p.upperOffset;
}

void scanList(std::string& s, const ScanDetails& d) {
  s += "          <scanList count=\"1\">\n";
  cv(s, 12, "MS:1000795", "no combination");
  s += "            <scan>\n";
  cvNumber(s, 14, "MS:1000016", "scan start time", d.retentionMinutes, TimeDecimals, &MinuteUnit);
  if (!d.filterLine.empty()) cv(s, 14, "MS:1000512", "filter string", d.filterLine);
  if (d.injectionTime > 0.0)
    cvNumber(s, 14, "MS:1000927", "ion injection time", d.injectionTime, ValueDecimals, &MillisecondUnit);
  if (d.hasCompensationVoltage)
    cvNumber(s, 14, "MS:1001581", "FAIMS compensation voltage", d.compensationVoltage, ValueDecimals, &VoltUnit);
  // The instrument's monoisotopic m/z has a term only readers of 2021 on know
  // (MS:1003208); under the trailer's name every reader keeps it, as the mzML
  // readers of the RAW trailer values do.
  if (!d.precursors.empty() && insideWindow(d.precursors.back())) {
    // Taken from the last precursor, the stage that led to this spectrum. The isolation target
    // itself is written by precursors().
    s += "              <userParam name=\"[Thermo Trailer Extra]Monoisotopic M/Z:\" value=\"";
    appendNumber(s, d.precursors.back().monoisotopicMz, MzDecimals);
    s += "\" type=\"xsd:double\"/>\n";
  }
  // An upper limit of 0 means there is no window to give. The list is then left out whole, because
  // its count is fixed at 1.
  if (d.windowHigh > 0.0) {
    s += "              <scanWindowList count=\"1\">\n"
         "                <scanWindow>\n";
    cvNumber(s, 18, "MS:1000501", "scan window lower limit", d.windowLow, MzDecimals, &MzUnit);
    cvNumber(s, 18, "MS:1000500", "scan window upper limit", d.windowHigh, MzDecimals, &MzUnit);
    s += "                </scanWindow>\n"
         "              </scanWindowList>\n";
  }
  s += "            </scan>\n"
       "          </scanList>\n";
}

void activation(std::string& s, const PrecursorDetails& p) {
  const Activation* first = activationOf(p.activation);
  const Activation* second = activationOf(p.supplemental);
  // EThcD has a term of its own (readers older than ETciD's term know only
  // the supplemental one); the energy given is the second activation's.
  if (first != nullptr && second != nullptr && std::string_view(first->word) == "etd" &&
      second->supplemental.accession != nullptr) {
    // Only etd followed by hcd gets the combined term here. For etd followed by cid the two terms
    // below stand alone.
    if (std::string_view(second->word) == "hcd")
      cv(s, 16, "MS:1002631", "electron-transfer/higher-energy collision dissociation");
    cv(s, 16, first->term.accession, first->term.name);
    cv(s, 16, second->supplemental.accession, second->supplemental.name);
    cvNumber(s, 16, "MS:1000045", "collision energy", p.supplementalEnergy, ValueDecimals, &ElectronvoltUnit);
    return;
  }
  // The other combinations. An unknown first word gets the general term, so the element always
  // names a method.
  if (first != nullptr) {
    cv(s, 16, first->term.accession, first->term.name);
  } else {
    cv(s, 16, "MS:1000044", "dissociation method");
  }
  // A second activation without a supplemental term, such as etd after hcd, is left out.
  if (second != nullptr && second->supplemental.accession != nullptr)
    cv(s, 16, second->supplemental.accession, second->supplemental.name);
  if (p.hasEnergy) cvNumber(s, 16, "MS:1000045", "collision energy", p.energy, ValueDecimals, &ElectronvoltUnit);
}

// The stages first to last; the last stage's parent is the latest spectrum of the level before.
void precursors(std::string& s, const ScanDetails& d, std::string_view parentId) {
  // A scan without stages gets no list at all rather than one with a count of 0.
  if (d.precursors.empty()) return;
  s += "          <precursorList count=\"";
  appendInteger(s, static_cast<long long>(d.precursors.size()));
  s += "\">\n";
  char number[24];
  for (std::size_t i = 0; i < d.precursors.size(); ++i) {
    const PrecursorDetails& p = d.precursors[i];
    s += "            <precursor";
    const bool last = i + 1 == d.precursors.size();
    // Only the last stage can refer to parentId, and only when its parentScan is 0. The id is
    // escaped just as in the spectrum element, so the reference and the id stay equal.
    if (last && p.parentScan == 0 && !parentId.empty()) {
      s += " spectrumRef=\"";
      appendEscaped(s, parentId);
      s += '"';
    }
    s += ">\n"
         "              <isolationWindow>\n";
    cvNumber(s, 16, "MS:1000827", "isolation window target m/z", p.isolationMz, MzDecimals, &MzUnit);
    if (p.lowerOffset > 0.0 || p.upperOffset > 0.0) {
      cvNumber(s, 16, "MS:1000828", "isolation window lower offset", p.lowerOffset, MzDecimals, &MzUnit);
      cvNumber(s, 16, "MS:1000829", "isolation window upper offset", p.upperOffset, MzDecimals, &MzUnit);
    }
    s += "              </isolationWindow>\n"
         "              <selectedIonList count=\"1\">\n"
         "                <selectedIon>\n";
    // The isolation target serves as the selected ion too; a monoisotopic m/z that differs from it
    // appears only in the scan's userParam.
    cvNumber(s, 18, "MS:1000744", "selected ion m/z", p.isolationMz, MzDecimals, &MzUnit);
    if (p.charge > 0) cv(s, 18, "MS:1000041", "charge state", integerText(number, p.charge));
    s += "                </selectedIon>\n"
         "              </selectedIonList>\n"
         "              <activation>\n";
    activation(s, p);
    s += "              </activation>\n"
         "            </precursor>\n";
  }
  s += "          </precursorList>\n";
}

// encodedLength counts the base64 characters, not the bytes behind them: 3 bytes make 4
// characters. The text goes in unescaped, because the base64 alphabet has no XML special
// characters.
void array(std::string& s, const EncodedArray& a, bool mz, bool numpress) {
  s += "            <binaryDataArray encodedLength=\"";
  appendInteger(s, static_cast<long long>(a.base64.size()));
  s += "\">\n";
  if (mz) {
    cv(s, 14, "MS:1000523", "64-bit float");
  } else {
    // Numpress decodes to doubles, so with it the intensities are declared 64-bit although the
    // plain form stores them as 32-bit.
    cv(s, 14, numpress ? "MS:1000523" : "MS:1000521", numpress ? "64-bit float" : "32-bit float");
  }
  cv(s, 14, a.compression.accession, a.compression.name);
  if (mz) {
    cv(s, 14, "MS:1000514", "m/z array", {}, &MzUnit);
  } else {
    cv(s, 14, "MS:1000515", "intensity array", {}, &CountsUnit);
  }
  s += "              <binary>";
  s += a.base64;
  s += "</binary>\n"
       "            </binaryDataArray>\n";
}

}  // namespace

// Writes the document in the order begin, add for each spectrum, finish. Everything up to the
// checksum passes through emit, which feeds the hash and counts written_. The index offsets come
// from written_, so writing to out_ by another way before that point would shift them and spoil
// the checksum. While the input's SHA-1 is pending nothing is hashed, and catchUp later makes up
// for it by reading the file.
class MzmlWriter::Impl {
 public:
  Impl(const OutputTarget& target, const MzmlOptions& options)
      : out_(target, OutputFile::Mode::Create, fileBuffer_), options_(options) {
    sha1_init(&sha1_);
  }

  void begin(const MzmlRun& run) {
    // This count goes into the spectrumList tag before any spectrum is written, so it has to be
    // exact; finish() compares it with the spectra added.
    declared_ = run.spectrumCount;
    // A negative count would turn into a huge size_t, hence the lower limit of 0.
    offsets_.reserve(static_cast<std::size_t>(std::max(0L, declared_)));
    std::string& s = chunk_;
    s.clear();
    s += "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
         "<indexedmzML xmlns=\"http://psi.hupo.org/ms/mzml\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
         "xsi:schemaLocation=\"http://psi.hupo.org/ms/mzml http://psidev.info/files/ms/mzML/xsd/mzML1.1.2_idx.xsd\">\n"
         "  <mzML xmlns=\"http://psi.hupo.org/ms/mzml\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
         "xsi:schemaLocation=\"http://psi.hupo.org/ms/mzml http://psidev.info/files/ms/mzML/xsd/mzML1.1.0.xsd\" id=\"";
    appendEscaped(s, run.id);
    s += "\" version=\"1.1.0\">\n"
         "    <cvList count=\"2\">\n"
         "      <cv id=\"MS\" fullName=\"Proteomics Standards Initiative Mass Spectrometry Ontology\" version=\"4.1.257\" "
         "URI=\"https://raw.githubusercontent.com/HUPO-PSI/psi-ms-CV/master/psi-ms.obo\"/>\n"
         "      <cv id=\"UO\" fullName=\"Unit Ontology\" "
         "URI=\"https://raw.githubusercontent.com/bio-ontology-research-group/unit-ontology/master/unit.obo\"/>\n"
         "    </cvList>\n"
         "    <fileDescription>\n"
         "      <fileContent>\n";
    cv(s, 8, "MS:1000579", "MS1 spectrum");
    cv(s, 8, "MS:1000580", "MSn spectrum");
    s += "      </fileContent>\n"
         "      <sourceFileList count=\"1\">\n"
         "        <sourceFile id=\"SF1\" name=\"";
    const std::size_t slash = run.sourcePath.find_last_of('/');
    appendEscaped(s, fileNameOf(run.sourcePath));
    s += "\" location=\"file://";
    appendEscaped(s, uriPath(slash == std::string::npos ? std::string() : run.sourcePath.substr(0, slash)));
    s += "\">\n";
    sourceFormat(s, run.format, run.firstNativeId);
    // A digest that is already known is written at once. Otherwise a placeholder of the same
    // length is written, so that filling it in later moves no other byte.
    if (run.pendingSourceSha1.valid() && !ready(run.pendingSourceSha1)) {
      pendingSha1_ = run.pendingSourceSha1;
      // Has to be off before the first emit, because the placeholder's bytes will change and must
      // not enter the hash.
      hashing_ = false;
      const std::size_t at = s.size();
      cv(s, 10, "MS:1000569", "SHA-1", Sha1Placeholder);
      // The search starts at the new term, so 40 zeros in an earlier field cannot be taken for the
      // placeholder. The position in the chunk is also the position in the file, since this chunk
      // is the first one written.
      sha1At_ = static_cast<long long>(s.find(Sha1Placeholder, at));
    } else if (const std::string sha1 = run.pendingSourceSha1.valid() ? run.pendingSourceSha1.get() : run.sourceSha1;
               !sha1.empty()) {
      cv(s, 10, "MS:1000569", "SHA-1", sha1);
    }
    s += "        </sourceFile>\n"
         "      </sourceFileList>\n"
         "    </fileDescription>\n"
         "    <softwareList count=\"1\">\n"
         "      <software id=\"Quillon\" version=\"";
    appendEscaped(s, run.softwareVersion);
    s += "\">\n";
    cv(s, 8, "MS:1000799", "custom unreleased software tool", "Quillon");
    s += "      </software>\n"
         "    </softwareList>\n"
         "    <instrumentConfigurationList count=\"1\">\n"
         "      <instrumentConfiguration id=\"IC1\">\n";
    const CvTerm* model = instrumentModelTerm(run.instrument.model);
    if (model != nullptr && widelyKnown(*model)) {
      cv(s, 8, model->accession, model->name);
    } else {
      cv(s, 8, "MS:1000031", "instrument model");
    }
    if (!run.instrument.serialNumber.empty())
      cv(s, 8, "MS:1000529", "instrument serial number", run.instrument.serialNumber);
    // A model in the table but too new for many readers is named here with its accession, as in
    // "Orbitrap Astral (MS:1003378)". A model missing from the table keeps the text of the input,
    // and an empty one writes nothing.
    if ((model == nullptr || !widelyKnown(*model)) && !run.instrument.model.empty()) {
      s += "        <userParam name=\"instrument model\" value=\"";
      appendEscaped(s, model != nullptr ? std::string(model->name) + " (" + model->accession + ")" : run.instrument.model);
      s += "\"/>\n";
    }
    s += "      </instrumentConfiguration>\n"
         "    </instrumentConfigurationList>\n"
         "    <dataProcessingList count=\"1\">\n"
         "      <dataProcessing id=\"Quillon_conversion\">\n"
         "        <processingMethod order=\"0\" softwareRef=\"Quillon\">\n";
    cv(s, 10, "MS:1000544", "Conversion to mzML");
    s += "        </processingMethod>\n"
         "      </dataProcessing>\n"
         "    </dataProcessingList>\n"
         "    <run id=\"";
    appendEscaped(s, run.id);
    s += "\" defaultInstrumentConfigurationRef=\"IC1\"";
    if (const std::string time = isoTime(run.creationDate); !time.empty()) s += " startTimeStamp=\"" + time + "\"";
    s += " defaultSourceFileRef=\"SF1\">\n"
         "      <spectrumList count=\"";
    appendInteger(s, declared_);
    s += "\" defaultDataProcessingRef=\"Quillon_conversion\">\n";
    emit();
  }

  // The text has to be what MzmlSpectrumEncoder::encode made for the same id, starting with
  // SpectrumIndent; this is not checked. The calls set the order in the file and in the index.
  void add(std::string_view id, std::string_view text) {
    ids_ += id;
    // The offset has to point at the opening bracket of the element, past the indent of 8: with
    // written_ at 5000 the entry is 5008. It is taken before emit moves written_, and after the id
    // was appended, so that the size marks the id's end.
    offsets_.push_back({written_ + static_cast<long long>(SpectrumIndent.size()), ids_.size()});
    ++index_;
    emit(text);
  }

  void finish() {
    // Waits for the input's SHA-1 if it is still pending, because the checksum below needs every
    // earlier byte in the hash. From here on hashing stays on.
    if (!hashing_) catchUp();
    // The announced count is already in the file and is not rewritten, so a difference ends the
    // writing here.
    if (index_ != declared_)
      throw std::logic_error("mzML: " + std::to_string(index_) + " spectra written, " + std::to_string(declared_) +
                             " announced");
    std::string& s = chunk_;
    s.clear();
    s += "      </spectrumList>\n"
         "    </run>\n"
         "  </mzML>\n";
    emit();
    s.clear();
    s += "  ";
    // Counts the two blanks already in the chunk, so the offset points at the opening bracket of
    // indexList.
    const long long indexOffset = written_ + static_cast<long long>(s.size());
    s += "<indexList count=\"1\">\n"
         "    <index name=\"spectrum\">\n";
    // The ids lie end to end, so each one starts where the one before ended: "scan=1scan=2" with
    // the ends 6 and 12 gives back both.
    std::size_t idStart = 0;
    for (const IndexEntry& entry : offsets_) {
      s += "      <offset idRef=\"";
      appendEscaped(s, std::string_view(ids_).substr(idStart, entry.idEnd - idStart));
      idStart = entry.idEnd;
      s += "\">";
      appendInteger(s, entry.offset);
      s += "</offset>\n";
      if (s.size() >= IndexChunk) {  // the index of a long run is written as it is made, not held whole
        emit();
        s.clear();
      }
    }
    s += "    </index>\n"
         "  </indexList>\n"
         "  <indexListOffset>";
    appendInteger(s, indexOffset);
    s += "</indexListOffset>\n"
         "  <fileChecksum>";
    // The opening fileChecksum tag is emitted too, because the mzML checksum covers the file up to
    // and including that tag.
    emit();
    std::uint8_t digest[SHA1_DIGEST_SIZE];
    sha1_digest(&sha1_, sizeof digest, digest);
    s.clear();
    s += hexText(digest, sizeof digest);
    s += "</fileChecksum>\n"
         "</indexedmzML>\n";
    // Put directly, not through emit: the digest and the closing tags lie outside the checksum.
    out_.put(s.data(), s.size());
    out_.close();
  }

 private:
  void emit() { emit(chunk_); }

  void emit(std::string_view bytes) {
    // Polls without waiting, so the file is read back as soon as the digest is there. The present
    // bytes are not in the file yet: catchUp hashes the first written_ bytes, and the next line
    // adds these, so none is missed or counted twice.
    if (!hashing_ && written_ > 0 && ready(pendingSha1_)) catchUp();  // written_ > 0: the placeholder is in the file
    if (hashing_) sha1_update(&sha1_, bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()));
    out_.put(bytes.data(), bytes.size());
    written_ += static_cast<long long>(bytes.size());
  }

  // Once the input's SHA-1 is known (waiting for it): writes it in its place
  // and hashes what was written so far, read back.
  void catchUp() {
    const std::string sha1 = pendingSha1_.get();  // the hashing's error, if any, is raised here
    // A shorter digest would leave zeros of the placeholder standing, and a longer one would run
    // over the markup after it. An empty result, such as sha1OfFile gives when cancelled, is
    // refused here as well.
    if (sha1.size() != Sha1Placeholder.size()) throw std::logic_error("mzML: the input's SHA-1 is not 40 digits");
    // Comes before the reading, so that the hash sees the real digits and not the placeholder.
    out_.overwrite(sha1At_, sha1.data(), sha1.size());
    std::vector<char> block(std::size_t{1} << 20);
    // Starts at the first byte, because hashing was off before anything was emitted and the
    // context is still fresh.
    for (long long at = 0; at < written_;) {
      const std::size_t want = static_cast<std::size_t>(std::min<long long>(written_ - at, static_cast<long long>(block.size())));
      const std::size_t got = out_.readBack(at, block.data(), want);
      if (got != want) throw OutputError("Cannot read back " + out_.name() + ": it is shorter than was written");
      sha1_update(&sha1_, got, reinterpret_cast<const std::uint8_t*>(block.data()));
      at += static_cast<long long>(got);
    }
    hashing_ = true;
  }

  // Declared before out_, which is given this buffer: it has to exist first and be destroyed last.
  std::vector<char> fileBuffer_;
  OutputFile out_;
  MzmlOptions options_;
  sha1_ctx sha1_{};
  bool hashing_ = true;  // false while the input's SHA-1 is pending: nothing is hashed until it is known
  std::shared_future<std::string> pendingSha1_;
  long long sha1At_ = 0;  // where its placeholder is
  std::string chunk_;
  // The bytes that went through emit, equal to the file position until finish() puts the last
  // lines directly.
  long long written_ = 0;
  long declared_ = 0;
  long index_ = 0;
  // The index: per spectrum its offset and where its id ends in ids_, the ids
  // one after the other (a run of 100,000 scans holds 6 MB, not 10).
  struct IndexEntry {
    long long offset;
    std::size_t idEnd;
  };
  static constexpr std::size_t IndexChunk = std::size_t{1} << 16;
  std::vector<IndexEntry> offsets_;
  std::string ids_;
  // add() of a scan's details
};

// Has to be called once for each spectrum in file order, since it numbers them and remembers the
// latest id of each level. Encoding needs none of this state, as index, id and parent id are
// handed to it.
long MzmlSpectrumOrder::next(const ScanDetails& d, std::string& id, std::string& parentId) {
  const long index = index_++;
  if (d.nativeId.empty()) {
    id = "index=";
    appendInteger(id, index);
  } else {
    id = d.nativeId;
  }
  const std::size_t parentLevel = d.msLevel > 1 ? static_cast<std::size_t>(d.msLevel - 1) : 0;
  // After MS1 A, MS2 B and MS2 C, an MS3 spectrum gets C as its parent, while B and C both have A.
  // If the level before has not occurred yet, the parent id is empty and no reference is written.
  if (parentLevel > 0 && parentLevel < lastOfLevel_.size()) {
    parentId = lastOfLevel_[parentLevel];
  } else {
    parentId.clear();
  }
  const auto level = static_cast<std::size_t>(d.msLevel > 0 ? d.msLevel : 1);
  if (lastOfLevel_.size() <= level) lastOfLevel_.resize(level + 1);
  // Stored after the parent was looked up. The slot is indexed by the level itself, so slot 0
  // stays unused.
  lastOfLevel_[level] = id;
  return index;
}

MzmlSpectrumEncoder::MzmlSpectrumEncoder(const MzmlOptions& options)
    : options_(options), arrays_(std::make_unique<ArrayEncoder>()) {}
MzmlSpectrumEncoder::~MzmlSpectrumEncoder() = default;
void MzmlSpectrumEncoder::release() { arrays_->release(); }

// Replaces what s held but keeps its storage, so one string can serve many spectra. The encoder's
// array buffers are shared between calls, so each thread needs an encoder of its own.
void MzmlSpectrumEncoder::encode(const ScanDetails& d, const PeakArray& peaks, long index,
                                 std::string_view id, std::string_view parentId, std::string& s,
                                 const EncodedPeaks* asRead) {
  s.clear();
  s += SpectrumIndent;
  s += "<spectrum index=\"";
  appendInteger(s, index);
  s += "\" id=\"";
  appendEscaped(s, id);
  s += "\" defaultArrayLength=\"";
  // The number of peaks, which is the length of both arrays once decoded, not a count of bytes or
  // characters.
  appendInteger(s, static_cast<long long>(peaks.size()));
  s += "\">\n";
  spectrumTerms(s, d, peaks);
  scanList(s, d);
  precursors(s, d, parentId);
  // Fills both arrays in one go; they are valid only until the next encode or release, and the two
  // calls below copy them into the text.
  arrays_->encode(peaks, options_, asRead);
  s += "          <binaryDataArrayList count=\"2\">\n";
  array(s, arrays_->mz(), true, options_.numpress);
  array(s, arrays_->intensity(), false, options_.numpress);
  s += "          </binaryDataArrayList>\n"
       "        </spectrum>\n";
}

std::string sha1OfFile(const std::string& path, const std::atomic<bool>* cancel) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw OutputError("cannot read " + path + " for its SHA-1: " + std::strerror(errno));
  sha1_ctx context;
  sha1_init(&context);
  std::vector<std::uint8_t> buffer(1 << 20);
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    // A read interrupted by a signal has taken nothing and is simply repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Kept aside because close() may change errno before the message is made.
      const int error = errno;
      ::close(fd);
      throw OutputError("cannot read " + path + " for its SHA-1: " + std::strerror(error));
    }
    if (n == 0) break;
    // Looked at after each block of at most 1 MiB, so cancelling takes effect soon even in a large
    // file. The empty result tells the caller that there is no digest.
    if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) {
      ::close(fd);
      return {};
    }
    sha1_update(&context, static_cast<std::size_t>(n), buffer.data());
  }
  ::close(fd);
  std::uint8_t digest[SHA1_DIGEST_SIZE];
  sha1_digest(&context, sizeof digest, digest);
  return hexText(digest, sizeof digest);
}

MzmlWriter::MzmlWriter(const OutputTarget& target, const MzmlOptions& options)
    : impl_(std::make_unique<Impl>(target, options)) {}
// Defined here because the unique_ptr can only delete Impl where its full definition is known.
MzmlWriter::~MzmlWriter() = default;
void MzmlWriter::begin(const MzmlRun& run) { impl_->begin(run); }
void MzmlWriter::add(std::string_view id, std::string_view text) { impl_->add(id, text); }
void MzmlWriter::finish() { impl_->finish(); }

}  // namespace quillon
