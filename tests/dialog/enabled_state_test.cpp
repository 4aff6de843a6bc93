// Which input controls are enabled after each handler, and the running state.
#include <QCheckBox>

#include "dialog_test_support.h"

namespace quillon::test {
namespace {

using EnabledStateTest = DialogTest;

// Steps of a case: a control id is a click; these pick an item of "Format:".
constexpr int ChooseMs1 = -1;
constexpr int ChooseMs2 = -2;

// "Execute" among them: the batch is empty.
const std::set<int> OffAtStart = {IdExecute,
                                  IdBinSize,
                                  IdFilterText,
                                  IdMinPeaks,
                                  IdMinMH,
                                  IdMaxMH,
                                  IdChargeFromPrecursor,
                                  IdPrecursorMonoMz,
                                  IdChargeAbove5,
                                  IdChargeScreening,
                                  IdCharge4,
                                  IdCharge5,
                                  IdCustomFilter,
                                  IdFormat,
                                  IdCompress,
                                  IdMzPrecision,
                                  IdIntensityPrecision,
                                  IdAverageWidth,
                                  IdCutoff};
// Disabled at the start and enabled as soon as MS2 output is on. The other MS2 options depend on a
// check box of this group as well.
const std::set<int> Ms2Group = {IdMinPeaks, IdMinMH, IdMaxMH, IdChargeScreening, IdChargeFromPrecursor};
// Enabled at the start, and disabled as long as the custom file decides which output is written.
const std::set<int> Outputs = {IdMs1, IdMs2, IdMs3, IdZs, IdUzs, IdSrm, IdMsmat};

// Takes the left set by value, so the shared constants are never changed. Erasing an id that is
// not in the set does nothing.
std::set<int> operator-(std::set<int> a, const std::set<int>& b) {
  for (int id : b) a.erase(id);
  return a;
}
// Binary + and - have equal precedence and group from the left: OffAtStart - X + Outputs first
// takes X out of the disabled controls and then adds the outputs.
std::set<int> operator+(std::set<int> a, const std::set<int>& b) {
  a.insert(b.begin(), b.end());
  return a;
}

// One row: the steps run on a fresh dialog, and `disabled` names every input expected to be off
// afterwards. Inputs not named there must be enabled.
struct EnableCase {
  const char* name;
  std::vector<int> steps;
  std::set<int> disabled;
};

TEST_F(EnabledStateTest, EnabledStatesFollowTheSettingsAfterEveryHandler) {
  // The rows cover dependencies over two levels. Screening enables the +4 and +5 boxes only while
  // MS2 is on, yet its mark survives MS2 going off and counts again when MS2 returns. Binary
  // output wins over rounding: after "round m/z, then binary" the precision field is off although
  // its box is still marked.
  const EnableCase cases[] = {
      {"fresh start", {}, OffAtStart},
      {"MS2 shows the MS2 filters", {IdMs2}, OffAtStart - Ms2Group},
      {"charge from precursor",
       {IdMs2, IdChargeFromPrecursor},
       OffAtStart - Ms2Group - std::set<int>{IdChargeAbove5, IdPrecursorMonoMz}},
      {"charge screening",
       {IdMs2, IdChargeScreening},
       OffAtStart - Ms2Group - std::set<int>{IdCharge4, IdCharge5}},
      {"screening, MS2 off", {IdMs2, IdChargeScreening, IdMs2}, OffAtStart},
      {"screening, MS2 off and on",
       {IdMs2, IdChargeScreening, IdMs2, IdMs2},
       OffAtStart - Ms2Group - std::set<int>{IdCharge4, IdCharge5}},
      {"MSMAT", {IdMsmat}, OffAtStart - std::set<int>{IdBinSize}},
      {"filter text", {IdFilterEnabled}, OffAtStart - std::set<int>{IdFilterText}},
      {"binary output",
       {IdBinary},
       OffAtStart - std::set<int>{IdCompress} + std::set<int>{IdRoundMz, IdRoundIntensity}},
      {"round m/z", {IdRoundMz}, OffAtStart - std::set<int>{IdMzPrecision}},
      {"round intensity", {IdRoundIntensity}, OffAtStart - std::set<int>{IdIntensityPrecision}},
      {"round m/z, then binary",
       {IdRoundMz, IdBinary},
       OffAtStart - std::set<int>{IdCompress} + std::set<int>{IdRoundMz, IdRoundIntensity}},
      {"binary with compression, binary off", {IdBinary, IdCompress, IdBinary}, OffAtStart},
      {"averaging", {IdAverage}, OffAtStart - std::set<int>{IdAverageWidth, IdCutoff}},
      {"custom file on", {IdCustomEnabled}, OffAtStart - std::set<int>{IdCustomFilter, IdFormat} + Outputs},
      {"custom file on and off", {IdCustomEnabled, IdCustomEnabled}, OffAtStart},
      {"custom file clears MSMAT",
       {IdMsmat, IdCustomEnabled},
       OffAtStart - std::set<int>{IdCustomFilter, IdFormat} + Outputs},
      {"custom file as MS2",
       {IdCustomEnabled, ChooseMs2},
       OffAtStart - std::set<int>{IdCustomFilter, IdFormat} - Ms2Group + Outputs},
      {"custom file as MS2, then MS1",
       {IdCustomEnabled, ChooseMs2, ChooseMs1},
       OffAtStart - std::set<int>{IdCustomFilter, IdFormat} + Outputs},
      {"clicks on disabled boxes do nothing", {IdCharge4, IdCompress, IdChargeAbove5}, OffAtStart},
  };
  for (const EnableCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Builds a new dialog with default settings for each row, so that no click carries over from
    // the row before.
    SetUp();
    for (int step : c.steps) {
      // The negative steps encode the list index: ChooseMs1 is -1 and gives -(-1) - 1 = 0,
      // ChooseMs2 is -2 and gives 1.
      if (step == ChooseMs1 || step == ChooseMs2)
        chooseFormat(-step - 1);
      else
        click(step);
    }
    // Compares whole sets, so a control that is wrongly enabled fails the row just like one that
    // is wrongly disabled.
    EXPECT_EQ(enabledInputs(), allInputs() - c.disabled);
    // Every check box and its setting agree, whether enabled or not.
    for (const FieldBinding& b : exchangeOrder()) {
      if (b.kind == FieldBinding::Flag) {
        // `integer` is a pointer to a member of the settings, so one loop reaches each flag
        // without naming it.
        EXPECT_EQ(dialog->settings().*b.integer, checked(b.id) ? 1 : 0) << b.id;
      }
    }
  }
}

TEST_F(EnabledStateTest, DisabledCheckBoxKeepsItsMark) {
  click(IdBinary);
  click(IdCompress);
  // Turning binary output off disables the compression box but clears neither its mark nor its
  // setting, so both come back unchanged when binary is turned on again.
  click(IdBinary);
  EXPECT_FALSE(find(IdCompress)->isEnabled());
  EXPECT_TRUE(checked(IdCompress));
  EXPECT_EQ(dialog->settings().compressOutput, 1);
}

TEST_F(EnabledStateTest, EveryCheckBoxTogglesItsSetting) {
  for (const FieldBinding& b : exchangeOrder()) {
    if (b.kind != FieldBinding::Flag) continue;
    SCOPED_TRACE(b.id);
    SetUp();
    // Taken after SetUp(), because that call replaces the dialog and with it the settings object.
    ConversionSettings& s = dialog->settings();
    // click() has no effect on a disabled box. These three flags open the boxes that depend on
    // MS2, on charge from precursor and on screening.
    s.outputMs2 = s.chargeFromPrecursor = s.chargeScreening = 1;
    // Compression can be clicked only with binary output on, the two rounding boxes only with it
    // off, so no single value suits every box.
    s.binaryOutput = b.id == IdCompress ? 1 : 0;
    // Writing to the settings runs no handler. The marks must be brought in line first and the
    // enabled states after that, or the clicks would start from a stale window.
    dialog->showSettings();
    dialog->updateEnabledState();
    // Read after the preparation, since some flags already start at 1: those go 1, 0, 1 and the
    // others 0, 1, 0.
    const std::int32_t before = s.*b.integer;
    click(b.id);
    EXPECT_EQ(s.*b.integer, 1 - before);
    click(b.id);
    EXPECT_EQ(s.*b.integer, before);
  }
}

// The forty of the designed window and the "QC report", "mzML" and "MGF" boxes.
TEST_F(EnabledStateTest, RunningStateDisablesTheInputControlsOnly) {
  EXPECT_EQ(allInputs().size(), 43u);
  // Gives a state that differs from the fresh start, so the check after the run shows that the
  // states are worked out from the settings and not reset to the initial ones.
  click(IdMs2);
  dialog->enterRunningState();
  EXPECT_TRUE(enabledInputs().empty());
  for (int id : {IdFileList, IdMessage, IdFileProgress, IdBatchProgress, IdCancel, IdAbout})
    EXPECT_TRUE(find(id)->isEnabled()) << id;
  // This call also ends the running state: the inputs return as the settings demand, here with the
  // MS2 group enabled.
  dialog->updateEnabledState();
  EXPECT_EQ(enabledInputs(), allInputs() - (OffAtStart - Ms2Group));
}

// "Filter:" 1048 on with "MS1" chosen leaves only "MS1" checked; "MS2" then
// swaps the two; turning it off keeps the marks and enables the outputs again.
TEST_F(EnabledStateTest, CustomFileHandlersSetTheOutputs) {
  // Marks every output except MS1, the exact opposite of what the custom file must leave behind.
  for (int id : {IdMs2, IdMs3, IdZs, IdUzs, IdSrm, IdMsmat}) click(id);
  click(IdCustomEnabled);
  const ConversionSettings& s = dialog->settings();
  EXPECT_EQ(s.customFileEnabled, 1);
  EXPECT_EQ(s.customFileFormat, 0);
  // The marks in the window and the flags in the settings are checked separately, since a handler
  // has to change both.
  std::set<int> marked;
  for (int id : Outputs)
    if (checked(id)) marked.insert(id);
  EXPECT_EQ(marked, std::set<int>{IdMs1});
  EXPECT_EQ(
      std::tie(s.outputMs1, s.outputMs2, s.outputMs3, s.outputZs, s.outputUzs, s.outputSrm, s.outputMsmat),
      std::make_tuple(1, 0, 0, 0, 0, 0, 0));

  chooseFormat(1);
  EXPECT_EQ(s.customFileFormat, 1);
  EXPECT_TRUE(checked(IdMs2));
  EXPECT_FALSE(checked(IdMs1));
  EXPECT_EQ(std::tie(s.outputMs1, s.outputMs2), std::make_tuple(0, 1));
  // Choosing "MS2" sets the MS2 output, and the MS2 filters follow that flag even though the
  // output box itself is disabled.
  EXPECT_TRUE(find(IdMinPeaks)->isEnabled());

  click(IdCustomEnabled);
  EXPECT_EQ(s.customFileEnabled, 0);
  EXPECT_EQ(std::tie(s.outputMs1, s.outputMs2), std::make_tuple(0, 1));
  for (int id : Outputs) EXPECT_TRUE(find(id)->isEnabled()) << id;
  // MSMAT was marked at the beginning, but turning the custom file on cleared it, so the bin size
  // stays off.
  EXPECT_FALSE(find(IdBinSize)->isEnabled());
  EXPECT_EQ(s.customFileFormat, 1);
}

}  // namespace
}  // namespace quillon::test
