// The exchange order and the enabling rules of the main dialog's controls.
#include "app/dialog/dialog_bindings.h"

#include <algorithm>
#include <iterator>

namespace quillon {

namespace {

using S = ConversionSettings;

// The designators are positional, so the order must match FieldBinding's members. A check box
// shares the integer slot with Integer fields; the dialog picks the member pointer by kind and
// dereferences it unchecked, so the kind and the filled slot must agree.
constexpr FieldBinding flag(int id, std::int32_t S::*m) {
  return {id, FieldBinding::Flag, m, nullptr, nullptr, {}, {}};
}
// Leaving out the range, as the averaging width and cutoff do, passes an empty optional on to the
// field reader.
constexpr FieldBinding integer(int id, std::int32_t S::*m, std::optional<IntRange> r = {}) {
  return {id, FieldBinding::Integer, m, nullptr, nullptr, r, {}};
}
constexpr FieldBinding number(int id, double S::*m, std::optional<NumberRange> r = {}) {
  return {id, FieldBinding::Number, nullptr, m, nullptr, {}, r};
}
constexpr FieldBinding text(int id, std::string S::*m) {
  return {id, FieldBinding::Text, nullptr, nullptr, m, {}, {}};
}

constexpr IntRange MS2Range{0, 50000};
constexpr NumberRange RetentionRange{0, 9999};

// Showing and reading both walk this table from the top. If reading IdMinPeaks fails, the six
// flags before it are already stored while every later setting keeps its old value. Each flag
// entry also gets the common click handler, so IdCustomEnabled, which has its own handler, is left
// out.
const FieldBinding Exchange[] = {
    flag(IdMs1, &S::outputMs1),
    flag(IdMs2, &S::outputMs2),
    flag(IdMs3, &S::outputMs3),
    flag(IdSrm, &S::outputSrm),
    flag(IdUzs, &S::outputUzs),
    flag(IdZs, &S::outputZs),
    integer(IdMinPeaks, &S::ms2MinPeaks, MS2Range),
    integer(IdMinMH, &S::ms2MinMH, MS2Range),
    integer(IdMaxMH, &S::ms2MaxMH, MS2Range),
    flag(IdBinary, &S::binaryOutput),
    integer(IdMzPrecision, &S::mzPrecision, IntRange{0, 8}),
    integer(IdIntensityPrecision, &S::intensityPrecision, IntRange{1, 8}),
    flag(IdRoundIntensity, &S::roundIntensity),
    flag(IdRoundMz, &S::roundMz),
    flag(IdCharge4, &S::considerCharge4),
    flag(IdCharge5, &S::considerCharge5),
    flag(IdChargeAbove5, &S::allowChargeAbove5),
    flag(IdChargeScreening, &S::chargeScreening),
    flag(IdChargeFromPrecursor, &S::chargeFromPrecursor),
    flag(IdPrecursorMonoMz, &S::usePrecursorMonoMz),
    text(IdFilterText, &S::filterText),
    flag(IdFilterEnabled, &S::filterTextEnabled),
    number(IdRtMin, &S::rtMin, RetentionRange),
    number(IdRtMax, &S::rtMax, RetentionRange),
    flag(IdCompress, &S::compressOutput),
    text(IdBinSize, &S::binSizeText),
    flag(IdMsmat, &S::outputMsmat),
    number(IdMzMax, &S::mzMax),
    number(IdMzMin, &S::mzMin),
    text(IdCustomFilter, &S::customFilterText),
    flag(IdAverage, &S::averageScans),
    integer(IdAverageWidth, &S::averageWidth),
    integer(IdCutoff, &S::intensityCutoff),
};

// Being listed here is what gets these controls disabled during a run and enabled again
// afterwards. Exit, Cancel and About are in no group, so they stay usable while a run is going on.
constexpr int Always[] = {
    IdSelectFiles, IdClear, IdDestination, IdDestinationField, IdExecute,       IdFilterEnabled, IdRtMin,
    IdRtMax,       IdMzMin, IdMzMax,       IdBinary,           IdCustomEnabled, IdAverage};
constexpr int Outputs[] = {IdMs1, IdMs2, IdMs3, IdZs, IdUzs, IdSrm, IdMsmat};
constexpr int FilterField[] = {IdFilterText};
// The last two are the check boxes that the next two groups depend on.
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

// The id groups are disjoint: rules are applied in turn, so an id in two groups would take the
// later result. Conditions on MS2 repeat outputMs2 because no rule sees another's outcome. With
// outputMs2 = 1, chargeFromPrecursor = 1 and chargeScreening = 0, IdChargeAbove5 is enabled and
// IdCharge4 is not; clearing outputMs2 disables both but leaves the stored flags alone.
const EnableRule Rules[] = {
    {Always, [](const S&) { return true; }},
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

// The retention limits are listed although they are bound as Number, so no decimal point can be
// typed there; the m/z limits and the bin size are left out.
constexpr int DigitsOnly[] = {IdMinPeaks,           IdMinMH,        IdMaxMH, IdRtMin, IdRtMax, IdMzPrecision,
                              IdIntensityPrecision, IdAverageWidth, IdCutoff};

}  // namespace

std::span<const FieldBinding> exchangeOrder() { return Exchange; }

// The first match wins, so an id may appear only once in the table. Showing and reading a field
// dereference the result without a check and therefore need an id from the exchange.
const FieldBinding* bindingOf(int id) {
  auto it = std::find_if(std::begin(Exchange), std::end(Exchange),
                         [id](const FieldBinding& b) { return b.id == id; });
  // The pointer refers to the static table and stays valid for the life of the program.
  return it == std::end(Exchange) ? nullptr : &*it;
}

std::span<const EnableRule> enableRules() { return Rules; }

std::span<const int> digitsOnlyFields() { return DigitsOnly; }

}  // namespace quillon
