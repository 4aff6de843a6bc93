/*
 * Finds the scans of an mzXML file and turns each one into metadata, a filter line and
 * m/z-intensity pairs. indexSpectra comes first: it checks the file's two ends and lists the scans
 * from the file's own index, or else by a pass over the tags. elementEnd, metadataEnd and
 * arraysEnd tell where a scan's text can be cut, parseSpectrum reads the attributes, and
 * decodeSpectrum, which is const, decodes peaks into the scratch and output it is handed. Scans
 * that declare no peaks but hold some gather in a set under a mutex until takeNotices reports them
 * or closeFile drops them.
 */
#include "raw/mzxml_reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "base/text_number.h"
#include "raw/filter_compose.h"
#include "raw/xml_text.h"

namespace quillon {

using namespace quillon::raw;
namespace {

constexpr std::size_t TailBytes = 4096;

// A missing attribute and text that is no number both end as 0, so a caller that must tell absent
// from zero tests the attribute itself first.
double numberOr0(const char* text) { return parseNumber(text).value_or(0.0); }

// Setting bit 0x20 folds ASCII letters only, and it also equates a few punctuation marks such as
// '[' and '{'. The comparison is exact as long as one side consists of letters alone, as "zoom",
// "SRM" and "MRM" do.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if ((a[i] | 0x20) != (b[i] | 0x20)) return false;
  return true;
}

// Changes A to Z only, whatever the locale; other bytes pass through as they are.
std::string lowerCase(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

// A scan's num attribute as a scan number; 0 when it is none.
std::int64_t scanNumberOf(std::string_view num) {
  std::int64_t value = 0;
  // from_chars skips no blanks and takes no plus sign, and the end check refuses leftovers: "12"
  // gives 12, while "", " 12", "12a" and a number too large for 64 bits give 0.
  const auto [end, ec] = std::from_chars(num.data(), num.data() + num.size(), value);
  return ec == std::errc() && end == num.data() + num.size() ? value : 0;
}

// The characters that can follow a complete tag name. Testing for one keeps a longer name that
// merely begins with "<scan" or "<peaks" from matching.
bool isBoundary(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '>' || c == '/'; }

}  // namespace

void MzxmlReader::indexSpectra(std::vector<SpectrumLocation>& out) {
  std::vector<char> buffer;
  if (firstElementName(source().readInto(0, 4096, buffer)) != "mzXML")
    fail(ReaderError::BadFormat, "not an mzXML file");
  // The size test keeps the unsigned subtraction from wrapping: a file of 10000 bytes is searched
  // from byte 5904, one of 3000 bytes from 0.
  std::uint64_t tailAt = source().size() > TailBytes ? source().size() - TailBytes : 0;
  if (source().readInto(tailAt, TailBytes, buffer).rfind("</mzXML>") == std::string_view::npos)
    fail(ReaderError::BadData, "file is truncated (no </mzXML> at its end)");
  ListFacts facts;
  scanTags(source(), 0, "msRun", [&](const TagHit& hit) {
    // A scanCount that is absent or not a whole number in range becomes -1, which stays distinct
    // from a declared count of 0.
    facts.declared =
        wholeNumber(tagAttribute(hit.tag, "scanCount").value_or(""), 0, std::int64_t{1} << 40).value_or(-1);
    return false;
  }, stopFlag());
  static constexpr IndexLayout Layout{"<indexOffset>", "<index", "scan",   "id",
                                      "</mzXML",       "<scan",  "num",    "</msRun",  ""};
  readOwnIndex(Layout, 0, out, facts);
  if (!facts.indexUsed) passOverScans(out);
  noteListFacts(facts, out.size());
  // Must follow the filling of `out`, since the header is taken to end where the first listed scan
  // starts. With no scans, the whole file is the bound, which readInstrument caps at 1 MiB.
  readInstrument(out.empty() ? source().size() : out.front().offset);
}

// "<msInstrument>" before the first scan: manufacturer and model, each a value attribute.
void MzxmlReader::readInstrument(std::uint64_t headerEnd) {
  // Cleared before the early returns below, so that a file without a readable instrument element
  // does not show values set earlier.
  instrument_ = {};
  std::vector<char> buffer;
  const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(headerEnd, LargestInstrumentHeader));
  const std::string_view head = source().readInto(0, length, buffer);
  const std::size_t begin = head.find("<msInstrument");
  const std::size_t end = head.find("</msInstrument>", begin == std::string_view::npos ? 0 : begin);
  if (begin == std::string_view::npos || end == std::string_view::npos) return;
  pugi::xml_document doc;
  // The 15 is the length of "</msInstrument>", so the parsed piece is that one element, complete
  // with its closing tag.
  if (!doc.load_buffer(head.data() + begin, end + 15 - begin)) return;
  const pugi::xml_node instrument = doc.first_child();
  const std::string manufacturer = instrument.child("msManufacturer").attribute("value").value();
  const std::string model = instrument.child("msModel").attribute("value").value();
  instrument_.softwareVersion = instrument.find_child_by_attribute("software", "type", "acquisition").attribute("version").value();
  // Avoids naming the maker twice: "Acme" with "Acme X1" gives "Acme X1", "Acme" with "X1" gives
  // "Acme X1" as well, and if one of the two is empty the other stands alone.
  instrument_.model = manufacturer.empty() || model.starts_with(manufacturer) ? model
                      : model.empty()                                        ? manufacturer
                                                                             : manufacturer + " " + model;
}

std::int64_t MzxmlReader::scanNumberOfEntry(std::string_view id) const { return scanNumberOf(id); }

void MzxmlReader::passOverScans(std::vector<SpectrumLocation>& out) {
  out = collectTags(source(), 0, "scan", [](const TagHit& hit) {
    return SpectrumLocation{hit.offset, scanNumberOf(tagAttribute(hit.tag, "num").value_or(""))};
  }, {}, stopFlag());
}

double MzxmlReader::readCreationDate() { return std::numeric_limits<double>::quiet_NaN(); }

// Returns the offset just past the scan's own content, or npos when the text shows no end.
// `closing` receives what must be appended to make the cut piece well-formed: nothing after a real
// "</scan>", but "</scan>" when the cut falls before a nested scan, whose parent closes only later
// in the file.
std::size_t MzxmlReader::elementEnd(std::string_view text, std::string& closing) const {
  closing.clear();
  // The search starts after the scan's own start tag; otherwise its "<scan" would be taken for a
  // nested one.
  std::size_t from = text.find('>');
  if (from == std::string_view::npos) return from;
  for (std::size_t at = text.find("<", from); at != std::string_view::npos; at = text.find('<', at + 1)) {
    std::string_view rest = text.substr(at);
    if (rest.starts_with("</scan>")) return at + 7;
    if (rest.starts_with("</msRun")) break;  // the scan never closes
    if (rest.size() > 5 && rest.starts_with("<scan") && isBoundary(rest[5])) {
      closing = "</scan>";  // a nested scan starts: this one ends before it
      return at;
    }
    // A tag starting this close to the end of the text may be cut in the middle, so no decision is
    // made on it.
    if (rest.size() <= 7) return std::string_view::npos;
  }
  return std::string_view::npos;
}

std::size_t MzxmlReader::metadataEnd(std::string_view text, std::string& closing) const {
  std::size_t end = elementEnd(text, closing);
  // With `end` at npos, substr yields the whole text, so the peaks tag is found even when the
  // scan's end has not been reached. With a real end, the limit keeps out the peaks of a nested
  // scan.
  std::string_view scan = text.substr(0, end);
  for (std::size_t at = scan.find("<peaks"); at != std::string_view::npos; at = scan.find("<peaks", at + 1)) {
    if (at + 6 < scan.size() && isBoundary(scan[at + 6])) {
      // Replaces whatever elementEnd left here: a cut before the peaks always drops the scan's
      // closing tag.
      closing = "</scan>";
      return at;
    }
  }
  return end;
}

std::size_t MzxmlReader::arraysEnd(std::string_view text, std::uint64_t /*at*/) const {
  std::size_t open = text.find('>');
  if (open == std::string_view::npos) return open;
  // A self-closing element has no "</peaks>" to look for: in "<peaks/>" the '>' is at 7 and the
  // end is 8. Searching on would run into a later scan's peaks.
  if (open > 0 && text[open - 1] == '/') return open + 1;
  std::size_t end = text.find("</peaks>", open);
  return end == std::string_view::npos ? end : end + 8;
}

void MzxmlReader::parseSpectrum(pugi::xml_node scan, SpectrumMeta& meta) {
  if (std::strcmp(scan.name(), "scan") != 0)
    fail(ReaderError::BadData, "scan index points outside a scan element");
  meta.nativeId = std::string("scan=") + scan.attribute("num").value();
  if (auto seconds = durationSeconds(scan.attribute("retentionTime").value())) {
    meta.hasRetentionTime = true;
    meta.retentionMinutes = *seconds / 60.0;
  }
  std::string_view centroided = scan.attribute("centroided").value();
  // Only an explicit "0" means profile here; a missing attribute reads as not profile, whereas
  // describeScan leaves the mode unset for it.
  meta.profile = centroided == "0";
  meta.declaredPeaks = static_cast<std::size_t>(scan.attribute("peaksCount").as_ullong());
  if (pugi::xml_attribute tic = scan.attribute("totIonCurrent")) {
    meta.hasTotalIonCurrent = true;
    meta.header.totalIonCurrent = numberOr0(tic.value());
  }
  if (pugi::xml_attribute base = scan.attribute("basePeakMz")) {
    meta.hasBasePeak = true;
    meta.header.basePeakMz = numberOr0(base.value());
    meta.header.basePeakIntensity = numberOr0(scan.attribute("basePeakIntensity").value());
  }
  // These two must be set before the filter line is composed, because describeScan takes the upper
  // end of its range from them.
  meta.windowUpper = numberOr0(scan.attribute("endMz").value());
  meta.highestObserved = numberOr0(scan.attribute("highMz").value());
  // With several precursorMz elements the last one stays. The width is split evenly: a
  // windowWideness of 3 gives 1.5 on each side.
  for (pugi::xml_node precursor : scan.children("precursorMz")) {
    meta.isolationMz = numberOr0(precursor.child_value());
    meta.isolationLower = meta.isolationUpper = numberOr0(precursor.attribute("windowWideness").value()) / 2;
  }
  if (pugi::xml_attribute line = scan.attribute("filterLine"))
    meta.filterLine = line.value();
  else
    meta.filterLine = composeFilterLine(describeWithStages(scan, meta, parsingIndex()));
}

// describeScan, with the earlier stages an MSn scan leaves out taken from the
// scan its precursorScanNum names (before the scan at `self`).
ScanDescription MzxmlReader::describeWithStages(pugi::xml_node scan, const SpectrumMeta& meta,
                                                std::int64_t self) {
  ScanDescription d = describeScan(scan, meta);
  if (!lacksEarlierStages(d)) return d;
  const auto number =
      wholeNumber(scan.child("precursorMz").attribute("precursorScanNum").value(), 1, INT32_MAX);
  const std::int64_t parent = number ? indexOfNumber(*number) : -1;
  std::vector<PrecursorDescription> stages;
  // Accepting only an earlier scan makes the index fall with each recursion, so it ends even when
  // scans name themselves or each other.
  if (parent >= 0 && parent < self) {
    pugi::xml_document document;
    std::vector<char> buffer;
    // An empty SpectrumMeta is enough: describeScan uses it only for the range's upper end, and
    // just the precursors are kept. They are copies, so they outlive the parent's document.
    stages = describeWithStages(loadApart(parent, document, buffer), SpectrumMeta(), parent).precursors;
  }
  completeEarlierStages(d, stages);
  return d;
}

ScanDescription MzxmlReader::describeScan(pugi::xml_node scan, const SpectrumMeta& meta) const {
  std::string_view centroided = scan.attribute("centroided").value();
  ScanDescription d;
  const char* level = scan.attribute("msLevel").value();
  const auto msLevel = wholeNumber(level, 0, MaxMsLevel);
  // An absent or empty msLevel is accepted as 0; text that is there but out of range or no whole
  // number stops the reading.
  if (!msLevel && *level != '\0')
    fail(ReaderError::BadData,
         "msLevel \"" + std::string(level) + "\" is not a level from 0 to " + std::to_string(MaxMsLevel));
  d.msLevel = static_cast<int>(msLevel.value_or(0));
  std::string_view polarity = scan.attribute("polarity").value();
  if (polarity == "+" || polarity == "-") d.polarity = polarity[0];
  if (centroided == "0" || centroided == "1") d.mode = centroided == "1" ? 'c' : 'p';
  std::string_view type = scan.attribute("scanType").value();
  d.zoom = equalsIgnoringCase(type, "zoom");
  d.srm = equalsIgnoringCase(type, "SRM") || equalsIgnoringCase(type, "MRM");
  // The scan window is preferred to the observed range, and either counts only when both of its
  // ends are present.
  if (scan.attribute("startMz") && scan.attribute("endMz")) {
    d.hasRange = true, d.low = numberOr0(scan.attribute("startMz").value()), d.high = meta.windowUpper;
  } else if (scan.attribute("lowMz") && scan.attribute("highMz")) {
    d.hasRange = true, d.low = numberOr0(scan.attribute("lowMz").value()), d.high = meta.highestObserved;
  }
  // The energy belongs to the scan, not to a precursor, so each precursor gets the same value;
  // hasEnergy tells a declared 0 from none.
  pugi::xml_attribute energy = scan.attribute("collisionEnergy");
  for (pugi::xml_node precursor : scan.children("precursorMz")) {
    PrecursorDescription p;
    p.mz = numberOr0(precursor.child_value());
    p.activation = lowerCase(precursor.attribute("activationMethod").value());
    p.hasEnergy = static_cast<bool>(energy);
    p.energy = numberOr0(energy.value());
    d.precursors.push_back(std::move(p));
  }
  return d;
}

double MzxmlReader::spectrumTrailer(pugi::xml_node scan, std::string_view label) {
  if (label == "Charge State:")
    return numberOr0(scan.child("precursorMz").attribute("precursorCharge").value());
  return 0.0;
}

void MzxmlReader::decodeSpectrum(std::optional<std::string_view> declared, pugi::xml_node peaks,
                                 DecodeScratch& scratch, int scan, PeakArray& out) const {
  auto count = parseNumber(declared.value_or(""));
  // The count is parsed as a double, so fractions, negatives and NaN are refused before the cast,
  // and the upper bound keeps both the cast and n * 2 within a 64-bit size.
  if (!count || *count < 0 || *count != std::floor(*count) || *count > 1e10)
    failAt(ReaderError::BadData, scan, "scan without a valid peaksCount", scratch.spectrumOffset);
  std::size_t n = static_cast<std::size_t>(*count);
  if (!peaks) {
    out.clear();
    if (n == 0) return;
    failAt(ReaderError::BadData, scan, "scan without its peaks element", scratch.spectrumOffset);
  }
  const char* text = peaks.child_value();
  if (isBlankText(text)) {  // an empty peaks element: a scan without peaks, whatever its count says
    out.clear();
    return;
  }
  ArrayEncoding encoding;
  encoding.bits = peaks.attribute("precision") ? peaks.attribute("precision").as_int() : 32;
  encoding.bigEndian = true;
  std::string_view order = peaks.attribute("byteOrder").value();
  if (!order.empty() && order != "network")
    failAt(ReaderError::Unsupported, scan, "byte order other than network");
  // contentType decides when present, even if empty; pairOrder is consulted only without it.
  std::string_view content = peaks.attribute("contentType") ? peaks.attribute("contentType").value()
                                                            : peaks.attribute("pairOrder").value();
  if (!content.empty() && content != "m/z-int")
    failAt(ReaderError::Unsupported, scan, "peaks content type other than m/z-int");
  std::string_view compression = peaks.attribute("compressionType").value();
  if (compression == "zlib")
    encoding.zlib = true;
  else if (!compression.empty() && compression != "none")
    failAt(ReaderError::Unsupported, scan, "compression type other than none or zlib");
  if (n == 0) {
    // A count of 0 over peaks that are there: the peaks count, with a notice.
    decodeArray(text, encoding, raw::ArrayDecoder::AsHeld, scratch, scan);
    // Values come in pairs, so 6 decoded values make 3 peaks and 5 are an error.
    if (scratch.decoder.decoded() % 2 != 0)
      failAt(ReaderError::BadData, scan, "peaks hold an odd number of values", scratch.fileOffset(text, peaks));
    n = scratch.decoder.decoded() / 2;
    // Marked in the scratch, as this const method leaves uncounted_ alone; noteUncounted does the
    // recording.
    scratch.uncounted = n > 0;
  } else {
    decodeArray(text, encoding, n * 2, scratch, scan);
  }
  const std::vector<double>& values = scratch.values;
  out.resize(n);
  // Peak i sits at 2i and 2i + 1, so peak 2 is values 4 and 5. File order is kept; nothing is
  // sorted here.
  for (std::size_t i = 0; i < n; ++i) out[i] = {values[2 * i], values[2 * i + 1]};
}

void MzxmlReader::noteUncounted(int scan) {
  // Decoding threads may arrive here together. The set counts a scan once, however often it is
  // decoded.
  const std::lock_guard<std::mutex> lock(uncountedMutex_);
  uncounted_.insert(scan);
}

std::vector<std::string> MzxmlReader::takeNotices() {
  std::unique_lock<std::mutex> lock(uncountedMutex_);
  if (!uncounted_.empty()) {
    addNotice(path() + ": " + std::to_string(uncounted_.size()) +
              (uncounted_.size() == 1 ? " scan declares" : " scans declare") +
              " peaksCount=\"0\" but holds peaks; the peaks held are converted");
    uncounted_.clear();
  }
  // Released before the base class call, so uncountedMutex_ is not held while the base gathers its
  // notices; ours was added above so that it can be among them.
  lock.unlock();
  return XmlSpectrumReader::takeNotices();
}

void MzxmlReader::closeFile() {
  {
    // Forgets notes nobody took, which would otherwise be reported under the next file's path. The
    // inner block frees the lock before the base class closes the file.
    const std::lock_guard<std::mutex> lock(uncountedMutex_);
    uncounted_.clear();
  }
  XmlSpectrumReader::closeFile();
}

}  // namespace quillon
