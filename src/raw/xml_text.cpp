/*
 * Picks single values out of raw XML text by plain scanning, without building a document:
 * attribute values, scan numbers, the first element's name, timestamps and durations. The
 * functions keep no state and can be called in any order; text they can't read gives nullopt or an
 * empty view. Returned views point into the caller's text, so they last only as long as it does.
 * Two functions share one timestamp layout: oleDateOf converts the clock time as written and
 * ignores the zone, which timeZoneOf returns separately.
 */
#include "raw/xml_text.h"

#include <charconv>
#include <cstring>

#include "base/text_number.h"

namespace quillon::raw {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::optional<int> fixedDigits(std::string_view text, std::size_t at, std::size_t count) {
  // Lets callers ask for fields past the end of a short text; they get nullopt, not a read out of
  // bounds.
  if (at + count > text.size()) return std::nullopt;
  int value = 0;
  auto [end, ec] = std::from_chars(text.data() + at, text.data() + at + count, value);
  if (ec != std::errc() || end != text.data() + at + count) return std::nullopt;
  return value;
}

// Days from 1899-12-30 to the civil date (proleptic Gregorian).
long daysFromOleEpoch(int y, int m, int d) {
  // Years are counted from March, so a leap day falls at the end of its year and month lengths
  // follow one formula: March 1 gives doy 0, January 1 gives 306.
  auto daysFromCivil = [](long year, long month, long day) {
    year -= month <= 2;
    // Rounds down for negative years too, which keeps yoe within 0..399.
    long era = (year >= 0 ? year : year - 399) / 400;
    long yoe = year - era * 400;
    long doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
  };
  // The constant inside the lambda cancels out here; 1900-01-01 gives 2.
  return daysFromCivil(y, m, d) - daysFromCivil(1899, 12, 30);
}

}  // namespace

std::optional<std::string_view> tagAttribute(std::string_view tag, std::string_view name) {
  std::size_t from = 0;
  while (true) {
    std::size_t at = tag.find(name, from);
    if (at == std::string_view::npos) return std::nullopt;
    std::size_t eq = at + name.size();
    // Set before the checks below, so that every rejected match resumes one character further on.
    from = at + 1;
    // The name must follow white space, or looking for "id" would stop inside "nativeId".
    if (at == 0 || !isSpace(tag[at - 1])) continue;
    while (eq < tag.size() && isSpace(tag[eq])) ++eq;
    if (eq >= tag.size() || tag[eq] != '=') continue;
    ++eq;
    while (eq < tag.size() && isSpace(tag[eq])) ++eq;
    if (eq >= tag.size() || (tag[eq] != '"' && tag[eq] != '\'')) continue;
    std::size_t end = tag.find(tag[eq], eq + 1);
    if (end == std::string_view::npos) return std::nullopt;
    // The value is raw: entities such as &amp; stay undecoded.
    return tag.substr(eq + 1, end - eq - 1);
  }
}

std::optional<std::int64_t> scanNumberOfId(std::string_view id) {
  for (std::size_t at = id.find("scan="); at != std::string_view::npos; at = id.find("scan=", at + 1)) {
    // Takes "scan=" only as a whole key: "controllerNumber=1 scan=42" gives 42, while "prescan=7"
    // is passed over.
    if (at != 0 && id[at - 1] != ' ') continue;
    std::int64_t value = 0;
    const char* begin = id.data() + at + 5;
    auto [end, ec] = std::from_chars(begin, id.data() + id.size(), value);
    if (ec != std::errc() || end == begin) return std::nullopt;
    // A number with anything but a space after it, as in "scan=12a", ends the search with no
    // result.
    if (end != id.data() + id.size() && *end != ' ') return std::nullopt;
    return value;
  }
  return std::nullopt;
}

std::string_view firstElementName(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::size_t i = 0;
  while (true) {
    while (i < text.size() && isSpace(text[i])) ++i;
    if (i >= text.size() || text[i] != '<') return {};
    std::string_view rest = text.substr(i);
    const char* close = nullptr;
    if (rest.starts_with("<?"))
      close = "?>";
    else if (rest.starts_with("<!--"))
      close = "-->";
    else if (rest.starts_with("<!"))
      close = ">";
    if (!close) break;
    std::size_t end = text.find(close, i + 2);
    if (end == std::string_view::npos) return {};
    i = end + std::strlen(close);
  }
  std::size_t end = i + 1;
  while (end < text.size() && !isSpace(text[end]) && text[end] != '>' && text[end] != '/') ++end;
  // A name that runs to the end of the text may be cut short, so it is not returned.
  if (end >= text.size()) return {};
  return text.substr(i + 1, end - i - 1);
}

std::optional<double> oleDateOf(std::string_view t) {
  auto year = fixedDigits(t, 0, 4), month = fixedDigits(t, 5, 2), day = fixedDigits(t, 8, 2);
  // The fields were read first, and a day that was read proves ten characters, so t[4] and t[7]
  // exist here.
  if (!year || !month || !day || t.size() < 10 || t[4] != '-' || t[7] != '-') return std::nullopt;
  if (*month < 1 || *month > 12 || *day < 1 || *day > 31) return std::nullopt;
  double fraction = 0.0;
  if (t.size() > 10) {
    auto hour = fixedDigits(t, 11, 2), minute = fixedDigits(t, 14, 2), second = fixedDigits(t, 17, 2);
    if ((t[10] != 'T' && t[10] != ' ') || !hour || !minute || !second) return std::nullopt;
    // Second 60 is let through for leap seconds.
    if (*hour > 23 || *minute > 59 || *second > 60) return std::nullopt;
    double seconds = *second;
    if (t.size() > 19 && t[19] == '.') seconds += leadingNumber(t.substr(19));
    // Noon gives 0.5, so "1900-01-01T12:00:00" becomes 2.5.
    fraction = (*hour * 3600.0 + *minute * 60.0 + seconds) / 86400.0;
  }
  return static_cast<double>(daysFromOleEpoch(*year, *month, *day)) + fraction;
}

std::string_view timeZoneOf(std::string_view t) {
  if (t.size() <= 19) return {};
  std::size_t at = 19;
  // Skips the fraction's digits; "2021-03-04T05:06:07.25+02:00" leaves "+02:00".
  if (t[at] == '.') at = t.find_first_not_of("0123456789", at + 1);
  if (at == std::string_view::npos) return {};
  const std::string_view zone = t.substr(at);
  if (zone == "Z") return zone;
  const bool offset = zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && zone[3] == ':' &&
                      zone.find_first_not_of("0123456789", 1) == 3 && zone.find_first_not_of("0123456789", 4) == std::string_view::npos;
  return offset ? zone : std::string_view{};
}

std::optional<double> durationSeconds(std::string_view text) {
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  bool negative = text.starts_with('-');
  if (negative) text.remove_prefix(1);
  if (!text.starts_with('P')) return parseNumber(text);  // some writers store plain seconds
  text.remove_prefix(1);
  double seconds = 0.0;
  bool inTime = false, any = false;
  while (!text.empty()) {
    if (text.front() == 'T') {
      inTime = true;
      text.remove_prefix(1);
      continue;
    }
    std::size_t unit = text.find_first_of("YMDHS");
    // Refuses a number without a unit and a unit without a number.
    if (unit == std::string_view::npos || unit == 0) return std::nullopt;
    auto value = parseNumber(text.substr(0, unit));
    if (!value) return std::nullopt;
    char u = text[unit];
    // M means minutes only after the T: "PT1M30.5S" gives 90.5, while "P1M" is refused.
    double scale = u == 'D' ? 86400.0 : u == 'H' ? 3600.0 : u == 'S' ? 1.0 : u == 'M' && inTime ? 60.0 : -1.0;
    if (scale < 0) return std::nullopt;  // years and months have no fixed length
    seconds += *value * scale;
    any = true;
    text.remove_prefix(unit + 1);
  }
  // "P" or "PT" alone holds no amount and is not read as zero.
  if (!any) return std::nullopt;
  return negative ? -seconds : seconds;
}

bool isBlankText(std::string_view text) {
  // Empty text counts as blank too.
  return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

}  // namespace quillon::raw
