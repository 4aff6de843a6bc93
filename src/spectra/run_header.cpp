// The five run header lines that open every spectrum file of one RAW file.
#include <cmath>
#include <cstdio>
#include <string>

#include "spectra/spectrum_file_writer.h"

namespace quillon {
namespace {

struct CalendarDate {
  long long month = -1;
  long long day = -1;
  long long year = -1;
};

// Proleptic Gregorian date of a day count from 1970-01-01.
CalendarDate civilFromDays(long long z) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long dayOfEra = z - era * 146097;
  const long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const long long shiftedMonth = (5 * dayOfYear + 2) / 153;  // March = 0
  CalendarDate date;
  date.day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
  date.month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
  date.year = yearOfEra + era * 400 + (date.month <= 2 ? 1 : 0);
  return date;
}

// An OLE automation date counts days from 1899-12-30, the time of day as the
// fraction. As on Windows, the day is the integral part and the fraction counts
// forward from it also before 1899-12-30 (-1.25 is 1899-12-29 06:00), the time is
// rounded to the second, and years 100 to 9999 are valid.
CalendarDate dateFromOle(double ole) {
  constexpr double FirstValid = -657434.0;  // 0100-01-01
  constexpr long long EndValid = 2958466;   // 10000-01-01
  constexpr long long OleEpochFrom1970 = -25569;
  if (!(ole > FirstValid - 1.0 && ole < static_cast<double>(EndValid))) return {};
  const double whole = std::trunc(ole);
  const double seconds = std::round(std::fabs(ole - whole) * 86400.0);
  const long long day = static_cast<long long>(whole) + (seconds >= 86400.0 ? 1 : 0);
  if (day < static_cast<long long>(FirstValid) || day >= EndValid) return {};
  return civilFromDays(day + OleEpochFrom1970);
}

std::string dateLine(double creationDate) {
  const CalendarDate date = dateFromOle(creationDate);
  char text[96];
  std::snprintf(text, sizeof text, "CreationDate\t%lld-%lld-%lld\n", date.month, date.day, date.year);
  return text;
}

}  // namespace

void buildRunHeader(double creationDate, std::string_view options, std::span<SpectrumCollection> collections) {
  const std::string lines[] = {dateLine(creationDate), "Extractor\tQuillon\n", "ExtractorVersion\t2.0\n",
                               "Comments\tQuillon, spectrum extraction from RAW files\n",
                               "ExtractorOptions\t" + std::string(options) + "\n"};
  for (const std::string& line : lines) {
    for (SpectrumCollection& collection : collections) collection.addHeaderLine(line.c_str());
  }
}

}  // namespace quillon
