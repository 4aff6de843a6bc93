#pragma once
// The settings a user gives, each described once: the member it fills, how its
// text reads, the range it takes and the option that sets it on the command
// line. The command line and the dialog read their rules from here, and every
// text that names a setting's option (the scan account, the report) prints the
// name from here, so neither a range nor an option is written twice.
#include <cstdint>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/kinds.h"
#include "engine/conversion_settings.h"

namespace quillon {

struct IntRange {
  std::int32_t low;
  std::int32_t high;
};
struct NumberRange {
  double low;
  double high;
};

struct SettingRow {
  enum Kind { Flag, Integer, Number, Text };

  Kind kind;
  std::int32_t ConversionSettings::*integer = nullptr;  // Flag and Integer
  double ConversionSettings::*number = nullptr;
  std::string ConversionSettings::*text = nullptr;
  std::optional<IntRange> intRange = {};
  std::optional<NumberRange> numberRange = {};
  std::string_view option;  // on the command line; "": none (the dialog's alone)

  constexpr bool holds(std::int32_t ConversionSettings::*m) const { return integer == m; }
  constexpr bool holds(double ConversionSettings::*m) const { return number == m; }
  constexpr bool holds(std::string ConversionSettings::*m) const { return text == m; }
  constexpr bool holdsSame(const SettingRow& other) const {
    return integer == other.integer && number == other.number && text == other.text;
  }
};

namespace setting_rows {

using S = ConversionSettings;

constexpr SettingRow flag(std::int32_t S::*m, std::string_view option = {}) {
  return {SettingRow::Flag, m, nullptr, nullptr, {}, {}, option};
}
constexpr SettingRow integer(std::int32_t S::*m, std::string_view option,
                             std::optional<IntRange> range = {}) {
  return {SettingRow::Integer, m, nullptr, nullptr, range, {}, option};
}
constexpr SettingRow number(double S::*m, std::string_view option, std::optional<NumberRange> range = {}) {
  return {SettingRow::Number, nullptr, m, nullptr, {}, range, option};
}
constexpr SettingRow text(std::string S::*m, std::string_view option) {
  return {SettingRow::Text, nullptr, nullptr, m, {}, {}, option};
}

inline constexpr IntRange Ms2Range{0, 50000};
inline constexpr NumberRange RetentionRange{0, 9999};

inline constexpr SettingRow Rows[] = {
    flag(&S::outputMs1, OutputKinds[OutMs1].option),
    flag(&S::outputMs2, OutputKinds[OutMs2].option),
    flag(&S::outputMs3, OutputKinds[OutMs3].option),
    flag(&S::outputZs, OutputKinds[OutZs].option),
    flag(&S::outputUzs, OutputKinds[OutUzs].option),
    flag(&S::outputSrm, OutputKinds[OutSrm].option),
    flag(&S::outputMsmat, OutputKinds[OutMsmat].option),
    integer(&S::ms2MinPeaks, "--min-peaks", Ms2Range),
    integer(&S::ms2MinMH, "--ms2-min", Ms2Range),
    integer(&S::ms2MaxMH, "--ms2-max", Ms2Range),
    number(&S::mzMin, "--mz-min"),
    number(&S::mzMax, "--mz-max"),
    number(&S::rtMin, "--rt-min", RetentionRange),
    number(&S::rtMax, "--rt-max", RetentionRange),
    flag(&S::chargeFromPrecursor, "--charge-from-precursor"),
    flag(&S::usePrecursorMonoMz, "--use-mono-mz"),
    flag(&S::exactPrecursor, "--exact-precursor"),
    flag(&S::allowChargeAbove5, "--allow-charge-above-5"),
    flag(&S::chargeScreening, "--charge-screening"),
    flag(&S::considerCharge4, "--consider-4"),
    flag(&S::considerCharge5, "--consider-5"),
    flag(&S::filterTextEnabled),
    text(&S::filterText, "--filter"),
    text(&S::customFilterText, "--custom-filter"),
    flag(&S::averageScans),
    integer(&S::averageWidth, "--average"),
    integer(&S::intensityCutoff, "--intensity-cutoff"),
    text(&S::binSizeText, "--bin-size"),
    flag(&S::binaryOutput, "-b"),
    flag(&S::compressOutput, "-c"),
    flag(&S::roundMz),
    integer(&S::mzPrecision, "--mz-decimals", IntRange{0, 8}),
    flag(&S::roundIntensity),
    integer(&S::intensityPrecision, "--intensity-decimals", IntRange{1, 8}),
    flag(&S::writeReport, OutputKinds[OutReport].option),
    flag(&S::reportOnly, "--report-only"),
    flag(&S::outputMzml, OutputKinds[OutMzml].option),
    flag(&S::outputMgf, OutputKinds[OutMgf].option),
    flag(&S::mzmlNumpress, "--mzml-numpress"),
};

// One row per member and one member per option: a name found twice would
// leave the reader of the table to guess which setting it means.
constexpr bool eachOnce() {
  for (const SettingRow* a = std::begin(Rows); a != std::end(Rows); ++a) {
    for (const SettingRow* b = a + 1; b != std::end(Rows); ++b) {
      if (a->holdsSame(*b) || (!a->option.empty() && a->option == b->option)) return false;
    }
  }
  return true;
}
static_assert(eachOnce(), "a member or an option in two rows of SettingRows");

}  // namespace setting_rows

inline constexpr const auto& SettingRows = setting_rows::Rows;

// The row of `member`. In a constant expression a member without a row fails
// to compile.
template <typename T>
constexpr const SettingRow& settingRow(T ConversionSettings::*member) {
  for (const SettingRow& row : SettingRows) {
    if (row.holds(member)) return row;
  }
  throw std::logic_error("a setting without a row in SettingRows");
}

// The option that sets `member`. In a constant expression a member without a
// row or without an option fails to compile.
template <typename T>
constexpr std::string_view settingOption(T ConversionSettings::*member) {
  const std::string_view option = settingRow(member).option;
  if (option.empty()) throw std::logic_error("a setting the command line does not set");
  return option;
}

// The option as texts that name the setting print it, always checked when compiled:
// optionName(&ConversionSettings::ms2MinPeaks) is "--min-peaks".
template <typename T>
consteval std::string_view optionName(T ConversionSettings::*member) {
  return settingOption(member);
}

}  // namespace quillon
