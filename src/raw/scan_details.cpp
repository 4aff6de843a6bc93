// A scan's record made of the operations every reader has, and its details
// read back from the filter line's words, the stored isolation m/z and the
// trailer values.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>

#include "raw/raw_file_reader.h"
#include "raw/reader_base.h"

namespace quillon {
namespace {

// Takes the text only as a whole: "35.00" gives 35, while "35.00x", " 35", "+35" and empty text
// give nothing, because from_chars skips no blanks and accepts no plus sign. It does accept "inf"
// and "nan", hence the finite test.
std::optional<double> numberAt(std::string_view text) {
  double value = 0.0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// "797.1675@etd14.96": the m/z, the activation letters and the energy.
bool readReaction(std::string_view word, double& mz, std::string& activation, std::optional<double>& energy) {
  const std::size_t at = word.find('@');
  const auto value = numberAt(word.substr(0, at));
  if (!value) return false;
  mz = *value;
  std::string_view rest = word.substr(at + 1);
  std::size_t letters = 0;
  while (letters < rest.size() && std::isalpha(static_cast<unsigned char>(rest[letters]))) ++letters;
  activation.assign(rest.substr(0, letters));
  energy = numberAt(rest.substr(letters));
  return true;
}

// "[200.00-2000.00]" or "[50.00-500.00, 600.00-900.00]": the outer bounds.
void readRanges(std::string_view text, ScanDetails& out) {
  bool first = true;
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    std::string_view range = text.substr(0, comma);
    while (!range.empty() && range.front() == ' ') range.remove_prefix(1);
    // The search starts at the second character so that a leading minus sign stays part of the
    // lower bound. An empty or dashless range ends the reading and keeps the bounds found so far.
    const std::size_t dash = range.find('-', 1);
    if (dash == std::string_view::npos) return;
    const auto low = numberAt(range.substr(0, dash));
    const auto high = numberAt(range.substr(dash + 1));
    if (!low || !high) return;
    // For "50.00-500.00, 600.00-900.00" the first range sets 50 and 500; the second leaves 50 and
    // raises the top to 900.
    out.windowLow = first ? *low : std::min(out.windowLow, *low);
    out.windowHigh = first ? *high : std::max(out.windowHigh, *high);
    first = false;
    if (comma == std::string_view::npos) return;
    text.remove_prefix(comma + 1);
  }
}

void readFilterWords(std::string_view line, ScanDetails& out) {
  // The bracketed ranges are cut off before the split at spaces, since a list of ranges has spaces
  // of its own. Words that match no branch, such as the empty ones between double spaces, are
  // passed over.
  const std::size_t bracket = line.find('[');
  if (bracket != std::string_view::npos) {
    const std::size_t close = line.find(']', bracket);
    if (close != std::string_view::npos) readRanges(line.substr(bracket + 1, close - bracket - 1), out);
    line = line.substr(0, bracket);
  }
  while (!line.empty()) {
    const std::size_t space = line.find(' ');
    const std::string_view word = line.substr(0, space);
    line = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
    if (word == "+" || word == "-") {
      out.polarity = word[0];
    } else if (word == "p" || word == "c") {
      out.profile = word == "p";
    } else if (word == "Z") {
      out.zoom = true;
    } else if (word == "SRM") {
      out.srm = true;
    } else if (word.starts_with("ms") && word.size() <= 5) {
      // The limit of five characters leaves room for a level of three digits, as in "ms100".
      if (word == "ms") {
        out.msLevel = 1;
      } else if (const auto level = numberAt(word.substr(2)); level && *level >= 2 && *level <= 100) {
        out.msLevel = static_cast<int>(*level);
      }
    } else if (word.starts_with("cv=")) {
      // The flag tells a voltage of 0 from a line that gives none.
      if (const auto cv = numberAt(word.substr(3))) out.hasCompensationVoltage = true, out.compensationVoltage = *cv;
    } else if (word.find('@') != std::string_view::npos) {
      double mz = 0.0;
      std::string activation;
      std::optional<double> energy;
      if (!readReaction(word, mz, activation, energy)) continue;
      // The same m/z again is a second activation of that stage (EThcD, ETciD).
      if (!out.precursors.empty() && out.precursors.back().isolationMz == mz &&
          out.precursors.back().supplemental.empty() && !out.precursors.back().activation.empty()) {
        PrecursorDetails& stage = out.precursors.back();
        stage.supplemental = activation;
        stage.supplementalEnergy = energy.value_or(0.0);
        continue;
      }
      PrecursorDetails stage;
      stage.isolationMz = mz;
      stage.activation = activation;
      stage.hasEnergy = energy.has_value();
      stage.energy = energy.value_or(0.0);
      out.precursors.push_back(std::move(stage));
    }
  }
}

}  // namespace

// Stages are appended to those already in the details, so these must start out empty; readRecord
// resets them first.
void completeDetails(ScanRecord& record) {
  ScanDetails& out = record.details;
  readFilterWords(out.filterLine, out);
  // Without a usable "ms" word the stages give the level: two isolations mean level 3.
  if (out.msLevel == 0 && !out.precursors.empty()) out.msLevel = static_cast<int>(out.precursors.size()) + 1;
  out.retentionMinutes = record.retentionTime;
  if (out.precursors.empty()) return;
  PrecursorDetails& last = out.precursors.back();
  // Only the last stage is refined: the record's values describe the final isolation, and earlier
  // stages keep the m/z of the filter line.
  if (record.isolationMz > 0.0) last.isolationMz = record.isolationMz;
  const double charge = record.chargeState;
  // Both comparisons fail for NaN, and the bounds keep the cast within the integer's range.
  if (charge >= 1 && charge <= 1000) last.charge = static_cast<std::int32_t>(charge);
  const double mono = record.monoisotopicMz;
  if (mono > 0.0 && std::isfinite(mono)) last.monoisotopicMz = mono;
}

std::string RawFileReader::nativeId(int scan) { return "scan=" + std::to_string(scan); }

void RawFileReader::scanDetails(int scan, ScanDetails& out) {
  ScanRecord record;
  readRecord(scan, record, RecordPeaks::None, true);
  out = std::move(record.details);
}

void RawFileReader::readScanValues(int scan, ScanRecord& out) {
  out.monoisotopicMz = trailerValue(scan, "Monoisotopic M/Z:");
  out.chargeState = trailerValue(scan, "Charge State:");
  out.isolationMz = isolationMz(scan);
  out.details.nativeId = nativeId(scan);
  out.details.injectionTime = trailerValue(scan, "Ion Injection Time (ms):");
  out.conversionA = trailerValue(scan, "Conversion Parameter A:");
  out.conversionB = trailerValue(scan, "Conversion Parameter B:");
}

// The order matters: the scan values are read before completeDetails, which uses them, and `peaks`
// is called once all but the peaks is filled in, so it can choose by the record's content. It may
// also change the record, as DispatchingReader's callback does.
void RawFileReader::readRecord(int scan, ScanRecord& out, PeaksWanted peaks, bool details) {
  out.retentionTime = retentionTime(scan);
  ScanDetails& d = out.details;
  d = ScanDetails();
  d.filterLine = scanFilter(scan);
  readScanValues(scan, out);
  d.header = scanHeader(scan);
  out.declaredPeaks = declaredPeaks(scan);
  if (details) completeDetails(out);
  out.undecoded = false;
  out.peaks.clear();
  const RecordPeaks wanted = peaks(out);
  // When takePeaks declines, the peaks are decoded by peakList instead, so a caller must look at
  // `undecoded` to know which form it got.
  if (wanted == RecordPeaks::UndecodedIfPossible && takePeaks(scan, out.encoded))
    out.undecoded = true;
  else if (wanted != RecordPeaks::None)
    peakList(scan, out.peaks);
}

}  // namespace quillon
