// The exchange order and the enabling rules of the main dialog's controls.
#include "app/dialog/dialog_bindings.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>

namespace quillon {

namespace {

using S = ConversionSettings;

// The control's setting as the table of settings fields describes it.
constexpr FieldBinding bound(int id) {
  for (const SettingsField& f : SettingsFields) {
    // Filled by position, so a change in the order of FieldBinding's members has to be repeated
    // here.
    if (f.control == id) return {id, f.kind, f.integer, f.number, f.text, f.intRange, f.numberRange};
  }
  // Exchange is constexpr, so an id without a row reaches this throw during constant evaluation
  // and stops the build, not the running dialog.
  throw std::logic_error("a control without a row in SettingsFields");
}

// The order decides what a failed read leaves behind: when IdMinPeaks fails, the six flags before
// it are already stored and IdMinMH onwards keep their old settings.
constexpr FieldBinding Exchange[] = {
    bound(IdMs1),
    bound(IdMs2),
    bound(IdMs3),
    bound(IdSrm),
    bound(IdUzs),
    bound(IdZs),
    bound(IdMinPeaks),
    bound(IdMinMH),
    bound(IdMaxMH),
    bound(IdBinary),
    bound(IdMzPrecision),
    bound(IdIntensityPrecision),
    bound(IdRoundIntensity),
    bound(IdRoundMz),
    bound(IdCharge4),
    bound(IdCharge5),
    bound(IdChargeAbove5),
    bound(IdChargeScreening),
    bound(IdChargeFromPrecursor),
    bound(IdPrecursorMonoMz),
    bound(IdFilterText),
    bound(IdFilterEnabled),
    bound(IdRtMin),
    bound(IdRtMax),
    bound(IdCompress),
    bound(IdBinSize),
    bound(IdMsmat),
    bound(IdMzMax),
    bound(IdMzMin),
    bound(IdCustomFilter),
    bound(IdAverage),
    bound(IdAverageWidth),
    bound(IdCutoff),
    bound(IdQcReport),
    bound(IdMzml),
    bound(IdMgf),
};

// These need no condition, yet are listed because a run disables just the ids found in Rules.
// IdCancel and IdExit appear in no group and so stay usable during a run.
constexpr int Always[] = {
    IdSelectFiles, IdClear,  IdDestination,   IdDestinationField, IdFilterEnabled, IdRtMin, IdRtMax, IdMzMin,
    IdMzMax,       IdBinary, IdCustomEnabled, IdAverage,          IdQcReport,      IdMzml,  IdMgf};
constexpr int ExecuteButton[] = {IdExecute};
constexpr int Outputs[] = {IdMs1, IdMs2, IdMs3, IdZs, IdUzs, IdSrm, IdMsmat};
constexpr int FilterField[] = {IdFilterText};
constexpr int Ms2Controls[] = {IdMinPeaks, IdMinMH, IdMaxMH, IdChargeScreening, IdChargeFromPrecursor};
constexpr int PrecursorControls[] = {IdChargeAbove5, IdPrecursorMonoMz};
constexpr int ScreeningControls[] = {IdCharge4, IdCharge5};
constexpr int BinSizeField[] = {IdBinSize};
constexpr int CustomControls[] = {IdCustomFilter, IdFormat};
constexpr int CompressBox[] = {IdCompress};
constexpr int RoundBoxes[] = {IdRoundMz, IdRoundIntensity};
constexpr int MzPrecisionField[] = {IdMzPrecision};
constexpr int IntensityPrecisionField[] = {IdIntensityPrecision};
constexpr int AverageFields[] = {IdAverageWidth, IdCutoff};

// Each id belongs to one group only: the rules are applied in turn, so a second rule for the same
// id would override the first. A rule sees the settings, not whether another control is enabled,
// so dependent groups repeat the outer condition: with outputMs2 0 and chargeScreening still 1,
// IdCharge4 is disabled.
const EnableRule Rules[] = {
    {Always, [](const S&) { return true; }},
    {ExecuteButton, [](const S& s) { return !s.rawFiles.empty(); }},  // a run of no file does nothing
    {Outputs, [](const S& s) { return s.customFileEnabled == 0; }},
    {FilterField, [](const S& s) { return s.filterTextEnabled == 1; }},
    {Ms2Controls, [](const S& s) { return s.outputMs2 == 1; }},
    {PrecursorControls, [](const S& s) { return s.outputMs2 == 1 && s.chargeFromPrecursor == 1; }},
    {ScreeningControls, [](const S& s) { return s.outputMs2 == 1 && s.chargeScreening == 1; }},
    {BinSizeField, [](const S& s) { return s.outputMsmat == 1; }},
    {CustomControls, [](const S& s) { return s.customFileEnabled == 1; }},
    {CompressBox, [](const S& s) { return s.binaryOutput == 1; }},
    {RoundBoxes, [](const S& s) { return s.binaryOutput == 0; }},
    {MzPrecisionField, [](const S& s) { return s.binaryOutput == 0 && s.roundMz == 1; }},
    {IntensityPrecisionField, [](const S& s) { return s.binaryOutput == 0 && s.roundIntensity == 1; }},
    {AverageFields, [](const S& s) { return s.averageScans == 1; }},
};

// A field listed here can take neither a sign nor a decimal point; IdBinSize, IdMzMin and IdMzMax
// are not among them.
constexpr int DigitsOnly[] = {IdMinPeaks,           IdMinMH,        IdMaxMH, IdRtMin, IdRtMax, IdMzPrecision,
                              IdIntensityPrecision, IdAverageWidth, IdCutoff};

}  // namespace

std::span<const FieldBinding> exchangeOrder() { return Exchange; }

// The pointer leads into the static table and stays valid. Controls with their own handlers, such
// as IdFormat and IdCustomEnabled, give nullptr; showField and readField dereference the result
// unchecked, so they may only be given ids from Exchange.
const FieldBinding* bindingOf(int id) {
  auto it = std::find_if(std::begin(Exchange), std::end(Exchange),
                         [id](const FieldBinding& b) { return b.id == id; });
  return it == std::end(Exchange) ? nullptr : &*it;
}

// The dialog goes through these again after a setting changes, and uses the ids alone to disable
// the controls for a run.
std::span<const EnableRule> enableRules() { return Rules; }

std::span<const int> digitsOnlyFields() { return DigitsOnly; }

}  // namespace quillon
