/*
 * Sorts scans into kinds by the text of their filter lines and finds the precursor m/z written
 * there. Both classifyScan() overloads go through classifyWith(), which calls classifyFilterLine()
 * and then adds the scan type and, for the kinds that ask for it, the trailer's monoisotopic m/z
 * and charge. Within a line the custom-file filter comes first, then the filter text, then the
 * line rules, where the first match wins. A line that no rule keeps becomes a Skip with its
 * reason.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "base/text_number.h"
#include "raw/filter_line.h"
#include "raw/raw_file_reader.h"

namespace quillon {
namespace {

constexpr std::size_t None = std::string_view::npos;

bool contains(std::string_view line, std::string_view pattern) { return line.find(pattern) != None; }

// Custom MS2: the number between "ms2 " and the first blank at or after u + 5.
double customMs2Precursor(std::string_view line) {
  std::size_t u = line.find("ms2");
  if (u == None || u + 5 > line.size()) return 0.0;
  // In "ms2 810.79 [", u is 0 and the blank is at 10, so the span from 4 to 10 holds the number.
  std::size_t s = line.find(' ', u + 5);
  return s == None ? 0.0 : numberInSpan(line, u + 4, s);
}

// MS3 and deeper: the number between the first blank after the first "@" and the next "@".
double laterPrecursor(std::string_view line) {
  std::size_t a = line.find('@');
  std::size_t blank = line.find(' ', a + 1);
  std::size_t next = line.find('@', a + 1);
  if (blank == None || next == None) return 0.0;
  return numberInSpan(line, blank, next);
}

LineClass make(ScanKind kind, double precursor = 0.0, bool trailer = false) {
  LineClass result;
  result.info.kind = kind;
  result.info.precursorMz = precursor;
  result.readsTrailer = trailer;
  return result;
}

// The word must stand between blanks or the line's ends: "ms" is not found in "ms2", but is in
// "ms2 ms".
bool hasWord(std::string_view line, std::string_view word) {
  for (std::size_t at = line.find(word); at != None; at = line.find(word, at + 1)) {
    const bool startsWord = at == 0 || line[at - 1] == ' ';
    const std::size_t end = at + word.size();
    if (startsWord && (end == line.size() || line[end] == ' ')) return true;
  }
  return false;
}

// What a line that no rule keeps is, for the account of a file's scans.
SkipReason skipReasonOf(std::string_view line) {
  if (line.find_first_not_of(' ') == None) return SkipReason::NoFilterLine;
  for (const SkipReasonInfo& named : SkipReasons) {
    // The first entry of the table whose word is in the line wins, so the table's order decides
    // between two that match. Entries without a word are passed over.
    if (*named.word != '\0' && hasWord(line, named.word)) return named.reason;
  }
  return SkipReason::Unclassified;
}

LineClass skipped(SkipReason reason) {
  LineClass result = make(ScanKind::Skip);
  result.info.skipped = reason;
  return result;
}

LineClass classifyLineRules(std::string_view line) {
  std::size_t at = line.find('@');
  // Lines with an "@" are settled in this block and do not reach the rules below: what is neither
  // Full ms2 nor SRM ms2 counts as Ms3. The offsets 9 and 8 step over "Full ms2 " and "SRM ms2 "
  // to the number, which ends at the "@".
  if (at != None) {
    if (std::size_t full = line.find("Full ms2"); full != None)
      return make(ScanKind::Ms2, numberInSpan(line, full + 9, at), true);
    if (std::size_t srm = line.find("SRM ms2"); srm != None)
      return make(ScanKind::Srm, numberInSpan(line, srm + 8, at));
    return make(ScanKind::Ms3, laterPrecursor(line));
  }
  // This has to come before "Z ms", which every such line contains as well.
  if (contains(line, "u Z ms")) return make(ScanKind::Uzs, 0.0, true);
  if (contains(line, "Z ms")) return make(ScanKind::Zs, 0.0, true);
  if (contains(line, "Full ms")) return make(ScanKind::Ms1);
  // Without an "@" the number ends at the "[" after it, as in "SRM ms2 500.25 [".
  if (std::size_t srm = line.find("SRM ms2"); srm != None)
    return make(ScanKind::Srm, numberInSpan(line, srm + 8, line.find('[', srm)));
  return skipped(skipReasonOf(line));
}

std::int32_t chargeOf(double value) {
  // The range is checked before rounding, as a value that does not fit has no defined result; NaN
  // and infinities give 0 too.
  if (!std::isfinite(value) || value > std::numeric_limits<std::int32_t>::max() ||
      value < std::numeric_limits<std::int32_t>::min())
    return 0;
  return static_cast<std::int32_t>(std::lround(value));
}

// The scan of filter line `line`, with the trailer's monoisotopic m/z and
// charge, `mono()` and `charge()`, read for the kinds that carry them.
template <typename Mono, typename Charge>
ScanInfo classifyWith(std::string_view line, const ScanFilterSettings& filters, Mono&& mono, Charge&& charge) {
  LineClass result = classifyFilterLine(line, filters);
  result.info.scanType = scanTypeOf(line);
  // `mono` and `charge` are called only here, so the other kinds cost no trailer lookup.
  if (result.readsTrailer) {
    result.info.monoisotopicMz = mono();
    result.info.charge = chargeOf(charge());
  }
  return result.info;
}

}  // namespace

LineClass classifyFilterLine(std::string_view line, const ScanFilterSettings& filters) {
  if (filters.customFileEnabled) {
    if (!contains(line, filters.customFilterText)) return skipped(SkipReason::CustomFilter);
    // Formats 0 and 1 decide the kind at once, without the filter text or the line rules. Any
    // other format goes on to both.
    if (filters.customFileFormat == 0) return make(ScanKind::Ms1);
    if (filters.customFileFormat == 1) return make(ScanKind::Ms2, customMs2Precursor(line), true);
  }
  if (filters.filterTextEnabled && !contains(line, filters.filterText)) return skipped(SkipReason::FilterText);
  return classifyLineRules(line);
}

// Words before the polarity are the analyzer's ("FTMS"); a line without a
// polarity word has no scan type of its own.
std::array<char, 16> scanTypeOf(std::string_view line) {
  std::array<char, 16> type{};
  std::size_t at = line.find_first_not_of(' ');
  std::size_t words = 0;
  // The polarity must be among the first three words. "FTMS + p ESI Full ms" gives "FTMS +", and a
  // line with no sign there gives an empty type.
  while (at != None && words < 3) {
    const std::size_t end = std::min(line.find(' ', at), line.size());
    const std::string_view word = line.substr(at, end - at);
    if (word == "+" || word == "-") {
      const std::string_view typed = line.substr(line.find_first_not_of(' '), end - line.find_first_not_of(' '));
      // Strictly shorter, so that at least one zero ends the text. A longer type is left empty,
      // not cut.
      if (typed.size() < type.size()) typed.copy(type.data(), typed.size());
      return type;
    }
    ++words;
    at = line.find_first_not_of(' ', end);
  }
  return type;
}

ScanInfo classifyScan(RawFileReader& reader, int scan, const ScanFilterSettings& filters) {
  return classifyWith(
      reader.scanFilter(scan), filters, [&] { return reader.trailerValue(scan, "Monoisotopic M/Z:"); },
      [&] { return reader.trailerValue(scan, "Charge State:"); });
}

// The record already holds its trailer values, so no reader is needed.
ScanInfo classifyScan(const ScanRecord& record, const ScanFilterSettings& filters) {
  return classifyWith(
      record.details.filterLine, filters, [&] { return record.monoisotopicMz; }, [&] { return record.chargeState; });
}

}  // namespace quillon
