#pragma once
// The settings a user gives, each described once for the command line and the
// dialog: the member it fills, how its text reads, the range it takes, its long
// option and its control. Both read their rows from here, so a range is never
// written twice.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "app/control_ids.h"
#include "app/field_rules.h"
#include "base/kinds.h"
#include "engine/conversion_settings.h"

namespace quillon {

struct SettingsField {
  enum Kind { Flag, Integer, Number, Text };

  Kind kind;
  std::int32_t ConversionSettings::*integer = nullptr;  // Flag and Integer
  double ConversionSettings::*number = nullptr;
  std::string ConversionSettings::*text = nullptr;
  std::optional<IntRange> intRange = {};
  std::optional<NumberRange> numberRange = {};
  int control = 0;              // the dialog's control; 0: none
  std::string_view longOption;  // "": none

  constexpr bool holds(std::int32_t ConversionSettings::*m) const { return integer == m; }
  constexpr bool holds(double ConversionSettings::*m) const { return number == m; }
  constexpr bool holds(std::string ConversionSettings::*m) const { return text == m; }
};

namespace settings_rows {

using S = ConversionSettings;

constexpr SettingsField flag(std::int32_t S::*m, int control, std::string_view option = {}) {
  return {SettingsField::Flag, m, nullptr, nullptr, {}, {}, control, option};
}
constexpr SettingsField integer(std::int32_t S::*m, int control, std::string_view option,
                                std::optional<IntRange> range = {}) {
  return {SettingsField::Integer, m, nullptr, nullptr, range, {}, control, option};
}
constexpr SettingsField number(double S::*m, int control, std::string_view option,
                               std::optional<NumberRange> range = {}) {
  return {SettingsField::Number, nullptr, m, nullptr, {}, range, control, option};
}
constexpr SettingsField text(std::string S::*m, int control, std::string_view option) {
  return {SettingsField::Text, nullptr, nullptr, m, {}, {}, control, option};
}

inline constexpr IntRange Ms2Range{0, 50000};
inline constexpr NumberRange RetentionRange{0, 9999};

inline constexpr SettingsField Rows[] = {
    flag(&S::outputMs1, IdMs1),
    flag(&S::outputMs2, IdMs2),
    flag(&S::outputMs3, IdMs3),
    flag(&S::outputZs, IdZs),
    flag(&S::outputUzs, IdUzs),
    flag(&S::outputSrm, IdSrm),
    flag(&S::outputMsmat, IdMsmat),
    integer(&S::ms2MinPeaks, IdMinPeaks, "--min-peaks", Ms2Range),
    integer(&S::ms2MinMH, IdMinMH, "--ms2-min", Ms2Range),
    integer(&S::ms2MaxMH, IdMaxMH, "--ms2-max", Ms2Range),
    number(&S::mzMin, IdMzMin, "--mz-min"),
    number(&S::mzMax, IdMzMax, "--mz-max"),
    number(&S::rtMin, IdRtMin, "--rt-min", RetentionRange),
    number(&S::rtMax, IdRtMax, "--rt-max", RetentionRange),
    flag(&S::chargeFromPrecursor, IdChargeFromPrecursor, "--charge-from-precursor"),
    flag(&S::usePrecursorMonoMz, IdPrecursorMonoMz, "--use-mono-mz"),
    flag(&S::exactPrecursor, 0, "--exact-precursor"),
    flag(&S::allowChargeAbove5, IdChargeAbove5, "--allow-charge-above-5"),
    flag(&S::chargeScreening, IdChargeScreening, "--charge-screening"),
    flag(&S::considerCharge4, IdCharge4, "--consider-4"),
    flag(&S::considerCharge5, IdCharge5, "--consider-5"),
    flag(&S::filterTextEnabled, IdFilterEnabled),
    text(&S::filterText, IdFilterText, "--filter"),
    text(&S::customFilterText, IdCustomFilter, "--custom-filter"),
    flag(&S::averageScans, IdAverage),
    integer(&S::averageWidth, IdAverageWidth, "--average"),
    integer(&S::intensityCutoff, IdCutoff, "--intensity-cutoff"),
    text(&S::binSizeText, IdBinSize, "--bin-size"),
    flag(&S::binaryOutput, IdBinary),
    flag(&S::compressOutput, IdCompress),
    flag(&S::roundMz, IdRoundMz),
    integer(&S::mzPrecision, IdMzPrecision, "--mz-decimals", IntRange{0, 8}),
    flag(&S::roundIntensity, IdRoundIntensity),
    integer(&S::intensityPrecision, IdIntensityPrecision, "--intensity-decimals", IntRange{1, 8}),
    flag(&S::writeReport, IdQcReport, OutputKinds[OutReport].option),
    flag(&S::reportOnly, 0, "--report-only"),
    flag(&S::outputMzml, IdMzml, OutputKinds[OutMzml].option),
    flag(&S::outputMgf, IdMgf, OutputKinds[OutMgf].option),
    flag(&S::mzmlNumpress, 0, "--mzml-numpress"),
};

}  // namespace settings_rows

inline constexpr const auto& SettingsFields = settings_rows::Rows;

// The row of `member`. Only called in constant expressions: a member without a
// row fails to compile.
template <typename T>
constexpr const SettingsField& settingsField(T ConversionSettings::*member) {
  for (const SettingsField& field : SettingsFields) {
    if (field.holds(member)) return field;
  }
  throw std::logic_error("a setting without a row in SettingsFields");
}

}  // namespace quillon
