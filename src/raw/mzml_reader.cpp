/*
 * Reads mzML mass spectrometry files, bare or wrapped in indexedmzML. indexSpectra has to run
 * before the methods that use the header: it checks both ends of the file, fills the shared
 * groups_, instruments_ and defaultInstrument_, and locates the spectra through the file's own
 * index or by a pass over their tags. Single spectra then arrive as small XML trees: parseSpectrum
 * turns one into metadata and a filter line, going back to parent spectra when stages are missing,
 * and decodeSpectrum turns its binary arrays into peaks. Terms are matched by accession, mostly
 * through forEachCv, so that shared parameter groups count like terms written in place.
 */
#include "raw/mzml_reader.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "base/text_number.h"
#include "raw/filter_compose.h"
#include "raw/xml_text.h"

namespace quillon {

using namespace quillon::raw;
namespace {

// The root's closing tag must lie within this many bytes of the file's end; with more than that
// behind it the file is refused as truncated.
constexpr std::size_t TailBytes = 4096;
// 16 MiB (16,777,216 bytes). The header is loaded in one piece, so this bounds the memory it may
// take; a longer one is passed over without an error.
constexpr std::uint64_t LargestHeader = 16u << 20;
constexpr std::int64_t ParentLookBack = 64;
// 2^40, the largest spectrumList count taken at its word; a larger one is treated as if no count
// were stated.
constexpr std::int64_t MaxDeclared = std::int64_t{1}
                                     << 40;  // spectra searched for a parent without a scan number

// One row of a table that turns a vocabulary accession into the short text used in filter lines.
struct Term {
  const char* accession;
  const char* text;
};

// Several accessions may share a text: MS:1000079 and MS:1000484 both give FTMS. An analyzer that
// is not listed leaves the text as it was.
constexpr Term Analyzers[] = {
    {"MS:1000079", "FTMS"}, {"MS:1000484", "FTMS"}, {"MS:1000264", "ITMS"}, {"MS:1000082", "ITMS"},
    {"MS:1000083", "ITMS"}, {"MS:1000078", "ITMS"}, {"MS:1000291", "ITMS"}, {"MS:1000084", "TOFMS"},
};
constexpr Term Ionizations[] = {
    {"MS:1000073", "ESI"},   {"MS:1000398", "NSI"}, {"MS:1000070", "APCI"}, {"MS:1000075", "MALDI"},
    {"MS:1000239", "MALDI"}, {"MS:1000389", "EI"},  {"MS:1000071", "CI"},   {"MS:1000382", "APPI"},
};
// These texts are lower case, unlike the two tables above, because they are written in front of
// the energy in a filter line, as in "hcd30.00".
constexpr Term Activations[] = {
    {"MS:1000133", "cid"}, {"MS:1000422", "hcd"},   {"MS:1000598", "etd"}, {"MS:1000250", "ecd"},
    {"MS:1000599", "pqd"}, {"MS:1000262", "irmpd"}, {"MS:1000435", "pd"},  {"MS:1003246", "uvpd"},
};

// Linear search, which is enough for tables of eight rows. Null means that the accession is not in
// the table, and callers test for it.
const char* lookUp(std::string_view accession, const Term* begin, const Term* end) {
  for (const Term* t = begin; t != end; ++t)
    if (accession == t->accession) return t->text;
  return nullptr;
}
// Takes the table's length from its type, so a row can be added without touching a count
// elsewhere.
template <std::size_t N>
const char* lookUp(std::string_view accession, const Term (&table)[N]) {
  return lookUp(accession, table, table + N);
}

// Missing and malformed numbers both become 0, so this suits only values where 0 is harmless. The
// MS level and the array length are checked strictly instead.
double numberOr0(std::string_view text) { return parseNumber(text).value_or(0.0); }

// A part of the header such as "<instrumentConfigurationList ...>...</...>".
std::string_view headerSection(std::string_view head, std::string_view name) {
  // There is no ">" after the name because the tag usually carries attributes such as count. This
  // also matches longer element names that begin with `name`, so pass a name that is no prefix of
  // another one in the header.
  std::string open = "<" + std::string(name);
  std::string close = "</" + std::string(name) + ">";
  std::size_t begin = head.find(open);
  // The search starts at the opening tag, so the result can't end before it begins. If either tag
  // is missing the result is empty, which readHeader takes as "no such section".
  std::size_t end = head.find(close, begin == std::string_view::npos ? 0 : begin);
  if (begin == std::string_view::npos || end == std::string_view::npos) return {};
  return head.substr(begin, end + close.size() - begin);
}

// mzML 0.99 was a pre-release whose terms and layout differ from 1.1.
bool isPreRelease(std::string_view head) {
  // In a wrapped file this finds the inner element, since "<indexedmzML" does not contain "<mzML".
  std::size_t at = head.find("<mzML");
  if (at == std::string_view::npos) return false;
  std::string_view tag = head.substr(at, head.find('>', at) - at);
  // Either sign is enough: a version attribute such as "0.99.1", or a schema name containing
  // mzML_0.9 somewhere in the tag.
  return tagAttribute(tag, "version").value_or("").starts_with("0.") ||
         tag.find("mzML_0.9") != std::string_view::npos;
}

}  // namespace

// Calls `fn` with accession, value and unit for each cvParam directly under `node`, and for the
// terms of each group it refers to, in document order. Deeper elements are not visited. A null
// node has no children, so callers can pass the result of child() without testing it. The walk
// can't be stopped early: a callback that wants the first match must remember that it has one.
template <typename Fn>
void MzmlReader::forEachCv(pugi::xml_node node, Fn&& fn) const {
  for (pugi::xml_node child : node.children()) {
    std::string_view name = child.name();
    if (name == "cvParam") {
      fn(std::string_view(child.attribute("accession").value()),
         std::string_view(child.attribute("value").value()),
         std::string_view(child.attribute("unitAccession").value()));
    } else if (name == "referenceableParamGroupRef") {
      auto group = groups_.find(std::string_view(child.attribute("ref").value()));
      // A reference to an undefined group is ignored, so one bad reference doesn't cost the whole
      // spectrum.
      if (group == groups_.end()) continue;
      for (const Cv& cv : group->second)
        fn(std::string_view(cv.accession), std::string_view(cv.value), std::string_view(cv.unit));
    }
  }
}

void MzmlReader::indexSpectra(std::vector<SpectrumLocation>& out) {
  std::vector<char> buffer;
  std::string_view start = source().readInto(0, 4096, buffer);
  std::string_view root = firstElementName(start);
  if (root != "mzML" && root != "indexedmzML") fail(ReaderError::BadFormat, "not an mzML file");
  if (isPreRelease(start))
    fail(ReaderError::Unsupported, "mzML 0.99 is a pre-release format; convert it to mzML 1.1 first");
  // Set before the tail is read: `start` and `root` may look into `buffer`, which that read fills
  // again.
  wrapped_ = root == "indexedmzML";
  // Files shorter than the tail are read from 0, as the unsigned subtraction would otherwise wrap
  // around.
  std::uint64_t tailAt = source().size() > TailBytes ? source().size() - TailBytes : 0;
  std::string tail(source().readInto(tailAt, TailBytes, buffer));
  std::string close = wrapped_ ? "</indexedmzML>" : "</mzML>";
  if (tail.rfind(close) == std::string::npos)
    fail(ReaderError::BadData, "file is truncated (no " + close + " at its end)");

  // The state of the run is reset first, so that nothing from an earlier call survives when the
  // run tag lacks an attribute.
  runOffset_ = 0;
  instrument_ = {};
  startTimeStamp_.clear();
  defaultInstrument_.clear();
  // The callback returns false to end the scan at the first run tag. defaultInstrument_ has to be
  // known before readHeader, which uses it to choose among the configurations.
  scanTags(source(), 0, "run", [&](const TagHit& hit) {
    runOffset_ = hit.offset;
    startTimeStamp_ = std::string(tagAttribute(hit.tag, "startTimeStamp").value_or(""));
    defaultInstrument_ = std::string(tagAttribute(hit.tag, "defaultInstrumentConfigurationRef").value_or(""));
    return false;
  }, stopFlag());
  // Offset 0 can stand for "not found" because the root element comes before any run.
  if (runOffset_ == 0) fail(ReaderError::BadData, "mzML file without a run element");
  ListFacts facts;
  scanTags(source(), runOffset_, "spectrumList", [&](const TagHit& hit) {
    // -1 means that the file states no usable count.
    facts.declared = wholeNumber(tagAttribute(hit.tag, "count").value_or(""), 0, MaxDeclared).value_or(-1);
    return false;
  }, stopFlag());
  if (runOffset_ <= LargestHeader)
    readHeader(source().readInto(0, static_cast<std::size_t>(runOffset_), buffer));
  static constexpr IndexLayout Layout{"<indexListOffset>", "<indexList", "spectrum",     "idRef",
                                      "</indexList",       "<spectrum",  "id",           "</spectrumList", "index"};
  // Only a wrapped file carries an index of its own. When it is not used, for whatever reason, the
  // spectra are found by reading through the run.
  if (wrapped_) readOwnIndex(Layout, runOffset_, out, facts);
  if (!facts.indexUsed) passOverSpectra(out);
  noteListFacts(facts, out.size());
  if (out.empty()) noteChromatogramsOnly();
}

void MzmlReader::noteChromatogramsOnly() {
  bool chromatograms = false;
  // The assignment inside the return sets the flag and yields false, so the scan ends at the first
  // chromatogram.
  scanTags(
      source(), runOffset_, "chromatogram", [&](const TagHit&) { return !(chromatograms = true); }, stopFlag());
  if (chromatograms) addNotice(source().path() + ": no spectra, only chromatograms");
}

// Parses three header sections apart from each other, so a damaged or missing one leaves the
// others usable. The parameter groups come first because the configurations refer to them.
void MzmlReader::readHeader(std::string_view head) {
  groups_.clear();
  instruments_.clear();
  pugi::xml_document doc;
  std::string_view groups = headerSection(head, "referenceableParamGroupList");
  if (!groups.empty() && doc.load_buffer(groups.data(), groups.size())) {
    for (pugi::xml_node group : doc.first_child().children("referenceableParamGroup")) {
      std::vector<Cv>& cvs = groups_[group.attribute("id").value()];
      for (pugi::xml_node cv : group.children("cvParam"))
        cvs.push_back({cv.attribute("accession").value(), cv.attribute("name").value(),
                       cv.attribute("value").value(), cv.attribute("unitAccession").value()});
    }
  }
  // Strings are copied out of `doc`, since the next load_buffer discards the tree they come from.
  std::map<std::string, std::string, std::less<>> versions;  // of each software by id
  std::string_view software = headerSection(head, "softwareList");
  if (!software.empty() && doc.load_buffer(software.data(), software.size())) {
    for (pugi::xml_node entry : doc.first_child().children("software"))
      versions[entry.attribute("id").value()] = entry.attribute("version").value();
  }
  std::string_view configs = headerSection(head, "instrumentConfigurationList");
  if (configs.empty() || !doc.load_buffer(configs.data(), configs.size())) return;
  for (pugi::xml_node config : doc.first_child().children("instrumentConfiguration")) {
    const std::string_view id = config.attribute("id").value();
    // The first configuration serves until one with the run's default id replaces it. With IC1 and
    // IC2 in the file and IC2 as default, IC1 is taken and then overwritten; with IC1 as default,
    // IC2 is passed over once IC1 has given a model.
    if (instrument_.model.empty() || id == defaultInstrument_) {
      instrument_ = instrumentOf(config);
      const auto version = versions.find(std::string_view(config.child("softwareRef").attribute("ref").value()));
      if (version != versions.end()) instrument_.softwareVersion = version->second;
    }
    // Kept for every configuration, not just the chosen one, because a scan can name its own and
    // parseSpectrum looks it up here.
    Instrument& instrument = instruments_[std::string(id)];
    for (pugi::xml_node component : config.child("componentList").children()) {
      forEachCv(component, [&](std::string_view accession, std::string_view, std::string_view) {
        // A later component with a listed term overwrites an earlier one, so of two known
        // analyzers the last counts.
        if (const char* a = lookUp(accession, Analyzers)) instrument.analyzer = a;
        if (const char* i = lookUp(accession, Ionizations)) instrument.ionization = i;
      });
    }
  }
}

// The configuration's own terms (and its groups'): the serial number by its
// term, the model as the one term without a value (its name is the model's),
// or the generic "instrument model" term's value.
InstrumentInfo MzmlReader::instrumentOf(pugi::xml_node config) const {
  InstrumentInfo info;
  auto take = [&](std::string_view accession, std::string_view name, std::string_view value) {
    if (accession == "MS:1000529") {
      info.serialNumber = value;
    } else if (accession == "MS:1000031" && !value.empty()) {
      info.model = value;
    } else if (value.empty() && info.model.empty() && accession.starts_with("MS:")) {
      info.model = name;
    }
  };
  for (pugi::xml_node child : config.children()) {
    const std::string_view name = child.name();
    if (name == "cvParam") {
      take(child.attribute("accession").value(), child.attribute("name").value(), child.attribute("value").value());
    } else if (name == "referenceableParamGroupRef") {
      auto group = groups_.find(std::string_view(child.attribute("ref").value()));
      if (group == groups_.end()) continue;
      for (const Cv& cv : group->second) take(cv.accession, cv.name, cv.value);
    }
  }
  return info;
}

// 0 stands for an id without a scan number, the same as in passOverSpectra, so both ways of
// finding spectra number them alike.
std::int64_t MzmlReader::scanNumberOfEntry(std::string_view id) const { return scanNumberOfId(id).value_or(0); }

void MzmlReader::passOverSpectra(std::vector<SpectrumLocation>& out) {
  out = collectTags(source(), runOffset_, "spectrum", [](const TagHit& hit) {
    const auto id = tagAttribute(hit.tag, "id");
    return SpectrumLocation{hit.offset, id ? scanNumberOfId(*id).value_or(0) : 0};
  }, {}, stopFlag());
}

// Also stores the time zone in instrument_, so it must run after indexSpectra, which resets that
// object and fills it again. A start time that is missing or can't be read gives NaN rather than
// an invented date.
double MzmlReader::readCreationDate() {
  instrument_.timeZone = std::string(timeZoneOf(startTimeStamp_));
  return oleDateOf(startTimeStamp_).value_or(std::numeric_limits<double>::quiet_NaN());
}

// Returns the position just past the closing tag (11 characters), or npos when `text` does not
// reach that far. `closing` is left empty because the piece is complete XML by itself.
std::size_t MzmlReader::elementEnd(std::string_view text, std::string& closing) const {
  closing.clear();
  std::size_t end = text.find("</spectrum>");
  return end == std::string_view::npos ? end : end + 11;
}

std::size_t MzmlReader::metadataEnd(std::string_view text, std::string& closing) const {
  // An end of npos is no obstacle: the array list may already be in `text` while the spectrum's
  // end is not, and the metadata can then be cut there without reading the peaks.
  std::size_t end = elementEnd(text, closing);
  // The search stops at this spectrum's end, so the arrays of the next one are never taken for its
  // own.
  std::size_t arrays = text.substr(0, end).find("<binaryDataArrayList");
  if (arrays == std::string_view::npos) return end;
  // The piece is cut inside the element, and this text makes it well-formed again.
  closing = "</spectrum>";
  return arrays;
}

// `text` begins at the array list's opening tag and `at` is its offset in the file, used for the
// error message. npos means that the text ends too early to decide.
std::size_t MzmlReader::arraysEnd(std::string_view text, std::uint64_t at) const {
  std::size_t open = text.find('>');
  if (open == std::string_view::npos) return open;
  // A "/" before the first ">" marks a list that closes itself and so ends right there.
  std::size_t end = open > 0 && text[open - 1] == '/' ? open + 1 : text.find("</binaryDataArrayList>");
  if (end == std::string_view::npos) return end;
  if (end != open + 1) end += 22;
  // The spectrum must close right after its arrays.
  std::size_t next = text.find_first_not_of(" \t\r\n", end);
  // Fewer than 11 characters are left, too few to hold "</spectrum>", so this is a lack of text
  // and not yet an error.
  if (next == std::string_view::npos || text.size() - next < 11) return std::string_view::npos;
  if (text.substr(next, 11) != "</spectrum>")
    fail(ReaderError::BadData, "malformed spectrum XML (no </spectrum> after its arrays)", at + next);
  return end;
}

// Terms on the spectrum itself; `lowestObserved` is left alone when absent.
void MzmlReader::readSpectrumTerms(pugi::xml_node element, SpectrumMeta& meta, ScanDescription& d,
                                   double& lowestObserved) const {
  // Numbers that can't be read become 0 here, but a bad MS level fails the spectrum. The has...
  // flags tell a stated 0 from a value that is absent.
  forEachCv(element, [&](std::string_view acc, std::string_view value, std::string_view) {
    if (acc == "MS:1000511")
      d.msLevel = msLevelOf(value);
    else if (acc == "MS:1000127")
      d.mode = 'c';
    else if (acc == "MS:1000128")
      d.mode = 'p';
    else if (acc == "MS:1000130")
      d.polarity = '+';
    else if (acc == "MS:1000129")
      d.polarity = '-';
    else if (acc == "MS:1000497")
      d.zoom = true;
    else if (acc == "MS:1000583")
      d.srm = true;
    else if (acc == "MS:1000285")
      meta.hasTotalIonCurrent = true, meta.header.totalIonCurrent = numberOr0(value);
    else if (acc == "MS:1000504")
      meta.hasBasePeak = true, meta.header.basePeakMz = numberOr0(value);
    else if (acc == "MS:1000505")
      meta.header.basePeakIntensity = numberOr0(value);
    else if (acc == "MS:1000527")
      meta.highestObserved = numberOr0(value);
    else if (acc == "MS:1000528")
      lowestObserved = numberOr0(value);
  });
}

// The filter line where writers put it: a "filter string" term of the scan
// (the usual place), of the spectrum, or a user parameter of that name.
std::optional<std::string> MzmlReader::filterString(pugi::xml_node element, pugi::xml_node scan) const {
  std::optional<std::string> found;
  // The scan is asked before the spectrum, and its answer returned at once, so the usual place
  // wins when both hold a line. User parameters are tried only after both have no such term.
  for (pugi::xml_node holder : {scan, element}) {
    forEachCv(holder, [&](std::string_view acc, std::string_view value, std::string_view) {
      if (acc == "MS:1000512" && !found) found = std::string(value);
    });
    if (found) return found;
  }
  for (pugi::xml_node holder : {scan, element}) {
    for (pugi::xml_node param : holder.children("userParam"))
      if (std::string_view(param.attribute("name").value()) == "filter string")
        return std::string(param.attribute("value").value());
  }
  return found;
}

// Terms of the first scan: time, zoom flag and scan window.
void MzmlReader::readScanTerms(pugi::xml_node scan, SpectrumMeta& meta, ScanDescription& d,
                               double& windowLower) const {
  forEachCv(scan, [&](std::string_view acc, std::string_view value, std::string_view unit) {
    if (acc == "MS:1000016") {
      // Units per minute, by which the value is divided: 90 s / 60 gives 1.5 min, and 0.5 h /
      // (1/60) gives 30 min. A missing unit counts as seconds.
      double perMinute = unit == "UO:0000031"   ? 1.0
                         : unit == "UO:0000032" ? 1.0 / 60
                                                : 60.0;  // min, h, else s
      meta.hasRetentionTime = true;
      meta.retentionMinutes = numberOr0(value) / perMinute;
    } else if (acc == "MS:1000497") {
      d.zoom = true;
    }
  });
  // Only the first window is read; a spectrum with several gets the range of that one.
  forEachCv(scan.child("scanWindowList").child("scanWindow"),
            [&](std::string_view acc, std::string_view value, std::string_view) {
              if (acc == "MS:1000501")
                windowLower = numberOr0(value);
              else if (acc == "MS:1000500")
                meta.windowUpper = numberOr0(value);
            });
}

// Each precursor: isolation target (else selected ion) m/z, activation and energy.
void MzmlReader::readPrecursors(pugi::xml_node element, ScanDescription& d) const {
  for (pugi::xml_node precursor : element.child("precursorList").children("precursor")) {
    PrecursorDescription p;
    bool hasTarget = false;
    // The isolation window has to be read before the selected ion, because hasTarget decides
    // whether the ion's m/z may still be used.
    forEachCv(precursor.child("isolationWindow"),
              [&](std::string_view acc, std::string_view value, std::string_view) {
                if (acc == "MS:1000827") hasTarget = true, p.mz = numberOr0(value);
              });
    forEachCv(precursor.child("selectedIonList").child("selectedIon"),
              [&](std::string_view acc, std::string_view value, std::string_view) {
                if (acc == "MS:1000744" && !hasTarget) p.mz = numberOr0(value);
              });
    forEachCv(precursor.child("activation"),
              [&](std::string_view acc, std::string_view value, std::string_view) {
                if (acc == "MS:1000045")
                  p.hasEnergy = true, p.energy = numberOr0(value);
                else if (const char* name = lookUp(acc, Activations); name && p.activation.empty())
                  p.activation = name;
              });
    d.precursors.push_back(std::move(p));
  }
}

void MzmlReader::parseSpectrum(pugi::xml_node element, SpectrumMeta& meta) {
  ScanDescription d;
  meta.nativeId = element.attribute("id").value();
  meta.declaredPeaks = static_cast<std::size_t>(element.attribute("defaultArrayLength").as_ullong());
  // -1 marks "not stated", since 0 is a valid lower limit.
  double lowestObserved = -1.0, windowLower = -1.0;
  readSpectrumTerms(element, meta, d, lowestObserved);
  pugi::xml_node scan = element.child("scanList").child("scan");
  readScanTerms(scan, meta, d, windowLower);
  meta.profile = d.mode == 'p';
  readPrecursors(element, d);
  // The last precursor counts as the nearest stage, the one isolated for this spectrum; the window
  // widths below are taken from the same one.
  if (!d.precursors.empty()) meta.isolationMz = d.precursors.back().mz;
  pugi::xml_node last;
  for (pugi::xml_node precursor : element.child("precursorList").children("precursor")) last = precursor;
  forEachCv(last.child("isolationWindow"), [&](std::string_view acc, std::string_view value, std::string_view) {
    if (acc == "MS:1000828") meta.isolationLower = numberOr0(value);
    if (acc == "MS:1000829") meta.isolationUpper = numberOr0(value);
  });
  // A line written in the file is used as it stands, and the work of composing one, which may load
  // other spectra, is skipped.
  if (auto line = filterString(element, scan)) {
    meta.filterLine = std::move(*line);
    return;
  }
  // A scan without a configuration of its own falls back to the run's default.
  std::string_view config = scan.attribute("instrumentConfigurationRef").value();
  auto instrument = instruments_.find(config.empty() ? std::string_view(defaultInstrument_) : config);
  if (instrument != instruments_.end()) {
    d.analyzer = instrument->second.analyzer;
    d.ionization = instrument->second.ionization;
  }
  // The scan window is preferred to the observed range. Both its ends are needed: with an upper
  // limit of 2000 but no lower one, the observed lowest and highest m/z are used instead, if
  // stated.
  if (windowLower >= 0.0 && meta.windowUpper > 0.0)
    d.hasRange = true, d.low = windowLower, d.high = meta.windowUpper;
  else if (lowestObserved >= 0.0 && meta.highestObserved > 0.0)
    d.hasRange = true, d.low = lowestObserved, d.high = meta.highestObserved;
  // Must follow readPrecursors and the MS level, from which it is judged whether stages are
  // missing.
  if (lacksEarlierStages(d)) completeEarlierStages(d, parentStages(element, parsingIndex()));
  meta.filterLine = composeFilterLine(d);
}

// The precursors of the parent spectrum (first stage to last) of the MSn
// spectrum `element` at `self` that lists only its nearer stages; empty when the
// file tells nothing more.
std::vector<PrecursorDescription> MzmlReader::parentStages(pugi::xml_node element, std::int64_t self) {
  std::string_view ref = element.child("precursorList").child("precursor").attribute("spectrumRef").value();
  // indexOfId returns only spectra before `self`, so the index falls with each step and the
  // recursion ends even when references form a circle.
  const std::int64_t parent = ref.empty() ? -1 : indexOfId(ref, self);
  if (parent < 0) return {};
  pugi::xml_document document;
  std::vector<char> buffer;
  // The parent gets a document and buffer of its own, which leaves the tree that `element` belongs
  // to untouched.
  pugi::xml_node node = loadApart(parent, document, buffer);
  ScanDescription stages;
  readSpectrumLevel(node, stages);
  readPrecursors(node, stages);
  // The parent may be incomplete too: an MS4 spectrum can ask its MS3 parent, which in turn asks
  // its MS2 parent.
  if (lacksEarlierStages(stages)) completeEarlierStages(stages, parentStages(node, parent));
  return stages.precursors;
}

int MzmlReader::msLevelOf(std::string_view text) const {
  const auto level = wholeNumber(text, 0, MaxMsLevel);
  // A blank value is let through before the range check, which would otherwise reject it.
  if (isBlankText(text)) return 0;  // unknown level
  if (!level)
    fail(ReaderError::BadData,
         "ms level \"" + std::string(text) + "\" is not a level from 0 to " + std::to_string(MaxMsLevel));
  return static_cast<int>(*level);
}

// Reads just the level, which parentStages needs to judge whether the parent lacks stages itself.
void MzmlReader::readSpectrumLevel(pugi::xml_node element, ScanDescription& d) const {
  forEachCv(element, [&](std::string_view acc, std::string_view value, std::string_view) {
    if (acc == "MS:1000511") d.msLevel = msLevelOf(value);
  });
}

// The spectrum with native id `id` before spectrum `self`, or -1. Scan numbers
// find it at once; other ids are looked for among the spectra just before,
// where parents stand.
std::int64_t MzmlReader::indexOfId(std::string_view id, std::int64_t self) {
  if (numberedByScan()) {
    auto number = scanNumberOfId(id);
    std::int64_t index = number ? indexOfNumber(*number) : -1;
    // A match at or after `self` is refused: it can't be the parent, and parentStages relies on a
    // falling index.
    return index < self ? index : -1;
  }
  std::vector<char> buffer;
  // For spectrum 100 this tries 99 down to 36; for spectrum 10 it stops at 0. Each step reads only
  // the first 1024 bytes, so the opening tag with its id has to begin there.
  for (std::int64_t index = self - 1; index >= 0 && index >= self - ParentLookBack; --index) {
    std::string_view head = source().readInto(offsetOf(index), 1024, buffer);
    if (tagAttribute(head.substr(0, head.find('>')), "id") == id) return index;
  }
  return -1;
}

// Looks a value up by its trailer label. User parameters come first, those of the spectrum before
// those of the scan; two labels can also be answered from standard terms. The result is 0 when
// nothing matches.
double MzmlReader::spectrumTrailer(pugi::xml_node element, std::string_view label) {
  pugi::xml_node scan = element.child("scanList").child("scan");
  for (pugi::xml_node holder : {element, scan}) {
    for (pugi::xml_node param : holder.children("userParam")) {
      std::string_view name = param.attribute("name").value();
      // The prefix is 22 characters long; names with and without it are both compared to the bare
      // label.
      if (name.starts_with("[Thermo Trailer Extra]")) name.remove_prefix(22);
      if (name == label) return numberOr0(param.attribute("value").value());
    }
  }
  double value = 0.0;
  auto take = [&](std::string_view wanted) {
    return [&value, wanted](std::string_view acc, std::string_view text, std::string_view) {
      if (acc == wanted) value = numberOr0(text);
    };
  };
  if (label == "Ion Injection Time (ms):")
    forEachCv(scan, take("MS:1000927"));
  else if (label == "Charge State:")
    forEachCv(element.child("precursorList").child("precursor").child("selectedIonList").child("selectedIon"),
              take("MS:1000041"));
  return value;
}

// `kind` becomes 1 for m/z, 2 for intensity and 0 for other arrays. Each term sets only its own
// part of the encoding, so their order does not matter: 64-bit and zlib terms together give bits
// 64 with zlib on.
ArrayEncoding MzmlReader::encodingOf(pugi::xml_node array, int& kind) const {
  ArrayEncoding encoding;
  kind = 0;
  forEachCv(array, [&](std::string_view acc, std::string_view, std::string_view) {
    if (acc == "MS:1000514")
      kind = 1;
    else if (acc == "MS:1000515")
      kind = 2;
    else if (acc == "MS:1000521")
      encoding.bits = 32;
    else if (acc == "MS:1000523")
      encoding.bits = 64;
    else if (acc == "MS:1000519")
      encoding.bits = 32, encoding.integer = true;
    else if (acc == "MS:1000522")
      encoding.bits = 64, encoding.integer = true;
    else if (acc == "MS:1000574")
      encoding.zlib = true;
    else if (acc == "MS:1002312")
      encoding.numpress = Numpress::Linear;
    else if (acc == "MS:1002313")
      encoding.numpress = Numpress::Pic;
    else if (acc == "MS:1002314")
      encoding.numpress = Numpress::Slof;
    else if (acc == "MS:1002746")
      encoding.numpress = Numpress::Linear, encoding.zlib = true;
    else if (acc == "MS:1002747")
      encoding.numpress = Numpress::Pic, encoding.zlib = true;
    else if (acc == "MS:1002748")
      encoding.numpress = Numpress::Slof, encoding.zlib = true;
  });
  return encoding;
}

void MzmlReader::decodeSpectrum(std::optional<std::string_view> declared, pugi::xml_node arrays,
                                DecodeScratch& scratch, int scan, PeakArray& out) const {
  struct Array {
    bool present = false;
    ArrayEncoding encoding;
    pugi::xml_node node;
    std::string_view text;
  } found[3];
  // Both arrays are collected before anything is decoded, so that an empty spectrum is recognised
  // first. `found` is indexed by kind and slot 0 stays unused.
  for (pugi::xml_node array : arrays.children("binaryDataArray")) {
    int kind = 0;
    ArrayEncoding encoding = encodingOf(array, kind);
    if (kind == 0) continue;  // other arrays (noise, charge...) are not read
    if (found[kind].present)
      failAt(ReaderError::BadData, scan,
             kind == 1 ? "spectrum with two m/z arrays" : "spectrum with two intensity arrays",
             scratch.fileOffset(nullptr, array));
    pugi::xml_node binary = array.child("binary");
    if (!binary)
      failAt(ReaderError::BadData, scan, "binary data array without its binary element",
             scratch.fileOffset(nullptr, array));
    found[kind] = {true, encoding, array, binary.child_value()};
  }
  // Writers leave both arrays empty (encodedLength 0, <binary/>) for a spectrum
  // without peaks, whatever length and encoding they state.
  if (isBlankText(found[1].text) && isBlankText(found[2].text)) {
    out.clear();
    return;
  }
  // Checked as a number before the cast: 12.5 fails the floor test, as does NaN, which is unequal
  // to itself, and the upper bound keeps the conversion to size_t in range.
  auto count = parseNumber(declared.value_or(""));
  if (!declared || !count || *count < 0 || *count != std::floor(*count) || *count > 1e10)
    failAt(ReaderError::BadData, scan, "spectrum without a valid defaultArrayLength", scratch.spectrumOffset);
  std::size_t n = static_cast<std::size_t>(*count);
  // Each array goes straight into the peaks, sized once the decoder has found
  // the data to hold n values: a large spectrum is not held again as arrays.
  for (int kind = 1; kind <= 2; ++kind) {
    if (!found[kind].present) continue;
    pugi::xml_attribute own = found[kind].node.attribute("arrayLength");
    // An array may state its own length, but m/z and intensity are paired by position, so it has
    // to equal n.
    if (own && own.as_ullong() != n)
      failAt(ReaderError::BadData, scan, "array length differs from the spectrum's defaultArrayLength",
             scratch.fileOffset(nullptr, found[kind].node));
    const ArrayEncoding& encoding = found[kind].encoding;
    std::string cause =
        scratch.decoder.decodeInto(found[kind].text, encoding, n, out,
                                   kind == 1 ? &PeakPoint::mz : &PeakPoint::intensity, scratch.values);
    if (!cause.empty())
      failAt(ReaderError::BadData, scan, cause, scratch.fileOffset(found[kind].text.data(), found[kind].node));
    // Asked right after each decode, before the decoder goes on to the next array. Only plain zlib
    // text in the expected width is noted: 64-bit for m/z, 32-bit for intensity.
    const bool plainZlib = encoding.zlib && encoding.numpress == Numpress::None && !encoding.integer &&
                           scratch.decoder.canonical();
    if (plainZlib && kind == 1 && encoding.bits == 64) scratch.zlibMz64 = found[kind].text;
    if (plainZlib && kind == 2 && encoding.bits == 32) scratch.zlibIntensity32 = found[kind].text;
  }
  // Comes before the checks for missing arrays, so a spectrum that declares no peaks may lack one
  // of them.
  if (n == 0) {
    out.clear();
    return;
  }
  if (!found[1].present)
    failAt(ReaderError::BadData, scan, "spectrum without an m/z array", scratch.fileOffset(nullptr, arrays));
  if (!found[2].present)
    failAt(ReaderError::BadData, scan, "spectrum without an intensity array", scratch.fileOffset(nullptr, arrays));
}

}  // namespace quillon
