#pragma once
// The dialog's controls joined to the settings they show: each control adds
// its id to the setting's row of SettingRows, which gives the member, the text
// rules, the range and the option, so the dialog restates none of them.
#include <cstddef>
#include <iterator>

#include "app/control_ids.h"
#include "engine/settings_table.h"

namespace quillon {

struct SettingsField : SettingRow {
  int control = 0;
};

namespace settings_fields {

using S = ConversionSettings;

template <typename T>
constexpr SettingsField shown(T S::*member, int control) {
  return {settingRow(member), control};
}

inline constexpr SettingsField Rows[] = {
    shown(&S::outputMs1, IdMs1),
    shown(&S::outputMs2, IdMs2),
    shown(&S::outputMs3, IdMs3),
    shown(&S::outputZs, IdZs),
    shown(&S::outputUzs, IdUzs),
    shown(&S::outputSrm, IdSrm),
    shown(&S::outputMsmat, IdMsmat),
    shown(&S::ms2MinPeaks, IdMinPeaks),
    shown(&S::ms2MinMH, IdMinMH),
    shown(&S::ms2MaxMH, IdMaxMH),
    shown(&S::mzMin, IdMzMin),
    shown(&S::mzMax, IdMzMax),
    shown(&S::rtMin, IdRtMin),
    shown(&S::rtMax, IdRtMax),
    shown(&S::chargeFromPrecursor, IdChargeFromPrecursor),
    shown(&S::usePrecursorMonoMz, IdPrecursorMonoMz),
    shown(&S::allowChargeAbove5, IdChargeAbove5),
    shown(&S::chargeScreening, IdChargeScreening),
    shown(&S::considerCharge4, IdCharge4),
    shown(&S::considerCharge5, IdCharge5),
    shown(&S::filterTextEnabled, IdFilterEnabled),
    shown(&S::filterText, IdFilterText),
    shown(&S::customFilterText, IdCustomFilter),
    shown(&S::averageScans, IdAverage),
    shown(&S::averageWidth, IdAverageWidth),
    shown(&S::intensityCutoff, IdCutoff),
    shown(&S::binSizeText, IdBinSize),
    shown(&S::binaryOutput, IdBinary),
    shown(&S::compressOutput, IdCompress),
    shown(&S::roundMz, IdRoundMz),
    shown(&S::mzPrecision, IdMzPrecision),
    shown(&S::roundIntensity, IdRoundIntensity),
    shown(&S::intensityPrecision, IdIntensityPrecision),
    shown(&S::writeReport, IdQcReport),
    shown(&S::outputMzml, IdMzml),
    shown(&S::outputMgf, IdMgf),
};

// One control per setting and one setting per control.
constexpr bool eachOnce() {
  for (std::size_t a = 0; a < std::size(Rows); ++a) {
    for (std::size_t b = a + 1; b < std::size(Rows); ++b) {
      if (Rows[a].control == Rows[b].control || Rows[a].holdsSame(Rows[b])) return false;
    }
  }
  return true;
}
static_assert(eachOnce(), "a control or a setting in two rows of SettingsFields");

}  // namespace settings_fields

// The settings the dialog shows, each with its control.
inline constexpr const auto& SettingsFields = settings_fields::Rows;

}  // namespace quillon
