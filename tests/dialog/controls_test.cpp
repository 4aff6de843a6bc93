// The dialog's window, controls, labels, defaults and About box.
#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

#include "app/dialog/about_box.h"
#include "base/version.h"
#include "dialog_test_support.h"

namespace quillon::test {
namespace {

using ControlsTest = DialogTest;

// Pairs a control id with the text expected there. The same shape serves for button captions, for
// the labels in front of fields and, in the defaults test, for the contents of line edits.
struct LabelledControl {
  int id;
  const char* text;
};

// Push buttons and check boxes are both found through their common base QAbstractButton. Its
// text() keeps the "&" of a mnemonic, so "&Execute" also pins down the keyboard shortcut and
// "Clear" states that there is none.
TEST_F(ControlsTest, ButtonsAndCheckBoxesCarryTheirIdsAndLabels) {
  const LabelledControl buttons[] = {{IdSelectFiles, "Select &Files..."},
                                     {IdClear, "Clear"},
                                     {IdDestination, "Destination..."},
                                     {IdExit, "Exit button"},
                                     {IdExecute, "&Execute"},
                                     {IdCancel, "&Cancel"},
                                     {IdMs1, "MS1"},
                                     {IdMs2, "MS2"},
                                     {IdMs3, "MS3"},
                                     {IdZs, "ZS"},
                                     {IdUzs, "UZS"},
                                     {IdSrm, "SRM"},
                                     {IdMsmat, "MSMAT"},
                                     {IdFilterEnabled, "Filter:"},
                                     {IdChargeFromPrecursor, "Obtain Charge From Precursor Scan"},
                                     {IdPrecursorMonoMz, "Use Precursor Monoisotopic m/z"},
                                     {IdChargeAbove5, "Allow Charges Greater Than +5"},
                                     {IdChargeScreening, "Attempt Charge State Screening"},
                                     {IdCharge4, "Consider +4 Peptides"},
                                     {IdCharge5, "Consider +5 Peptides"},
                                     {IdCustomEnabled, "Filter:"},
                                     {IdBinary, "Binary Output"},
                                     {IdCompress, "Compress Data"},
                                     {IdRoundMz, "Round MZ to"},
                                     {IdRoundIntensity, "Round Abun. to"},
                                     {IdAverage, "Average +/-"}};
  for (const auto& [id, label] : buttons) EXPECT_EQ(find<QAbstractButton>(id)->text(), label) << id;
}

// The label in front of a field is the one whose buddy it is.
TEST_F(ControlsTest, FieldsCarryTheirLabels) {
  // Two entries expect "to", so a label's text alone does not tell which field it belongs to. The
  // lookup therefore goes from the field to its label.
  const LabelledControl fields[] = {{IdBinSize, "Bin Size: "},
                                    {IdMinPeaks, "Minimum Num of Peaks:"},
                                    {IdMinMH, "Minimum (M+H):"},
                                    {IdMaxMH, "Maximum (M+H):"},
                                    {IdFormat, "Format:"},
                                    {IdMzMin, "m/z :"},
                                    {IdMzMax, "to"},
                                    {IdRtMin, "Retention Time:"},
                                    {IdRtMax, "to"},
                                    {IdCutoff, "Intensity Cutoff:"},
                                    {IdFileProgress, "File Progress:"},
                                    {IdBatchProgress, "Batch Progress:"}};
  const QList<QLabel*> labels = dialog->findChildren<QLabel*>();
  for (const auto& [id, text] : fields) {
    QWidget* field = find(id);
    auto it = std::find_if(labels.begin(), labels.end(), [field](QLabel* l) { return l->buddy() == field; });
    // Stops the test for a field without a buddy label, because the next line dereferences the
    // iterator.
    ASSERT_NE(it, labels.end()) << id;
    EXPECT_EQ((*it)->text(), text) << id;
  }
  QStringList texts;
  for (QLabel* l : labels) texts << l->text();
  // These labels stand behind their fields and are in no entry of the table above, so they are
  // counted by text: two for the precisions of m/z and abundance, one for the averaging width.
  EXPECT_EQ(texts.count(QStringLiteral("Decimal Places")), 2);
  EXPECT_EQ(texts.count(QStringLiteral("Scans")), 1);
}

TEST_F(ControlsTest, WindowIsAFixedSizeQuillonDialogWithIcon) {
  EXPECT_EQ(dialog->windowTitle(), "Quillon");
  // Equal minimum and maximum sizes are what leaves the user no room to resize the window.
  EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
  EXPECT_FALSE(dialog->windowIcon().isNull());
  EXPECT_FALSE(dialog->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(dialog->windowFlags() & Qt::WindowMinimizeButtonHint);
  // The fixture has already shown the dialog, so false here means the button itself is hidden.
  // Before show() it would be false for every child.
  EXPECT_FALSE(find(IdExit)->isVisible());
  EXPECT_TRUE(find<QPushButton>(IdExecute)->isDefault());
  EXPECT_TRUE(find<QLineEdit>(IdMessage)->isReadOnly());
}

TEST_F(ControlsTest, FreshStartShowsTheDefaults) {
  // The fixture builds the dialog from a default ConversionSettings, so these are its defaults as
  // the controls render them. The bin size is held as text and keeps its "1.0", while the m/z
  // limit is the number 2000.0 and shows as "2000".
  const LabelledControl shown[] = {{IdMinPeaks, "75"},    {IdMinMH, "700"},     {IdMaxMH, "4000"},
                                   {IdMzMin, "0"},        {IdMzMax, "2000"},    {IdRtMin, "0"},
                                   {IdRtMax, "1000"},     {IdMzPrecision, "4"}, {IdIntensityPrecision, "1"},
                                   {IdAverageWidth, "1"}, {IdCutoff, "1000"},   {IdBinSize, "1.0"},
                                   {IdFilterText, ""},    {IdCustomFilter, ""}, {IdDestinationField, ""}};
  for (const auto& [id, value] : shown) EXPECT_EQ(text(id), value) << id;
  for (QCheckBox* box : dialog->findChildren<QCheckBox*>())
    EXPECT_FALSE(box->isChecked()) << box->objectName().toStdString();
  EXPECT_EQ(text(IdMessage), IdleMessage);
  auto* format = find<QComboBox>(IdFormat);
  EXPECT_TRUE(format->isEditable());
  ASSERT_EQ(format->count(), 2);
  EXPECT_EQ(format->itemText(0), "MS1");
  EXPECT_EQ(format->itemText(1), "MS2");
  EXPECT_EQ(format->currentIndex(), 0);
  // Selecting the item at start-up is no user choice: the outputs stay off.
  EXPECT_EQ(dialog->settings().outputMs1, 0);
}

TEST_F(ControlsTest, FileListIsSortedWithoutSelectionAndAlwaysShowsScrollBars) {
  auto* list = find<QListWidget>(IdFileList);
  // Without a selection the list still has a current entry, and that is what the Delete key acts
  // on.
  EXPECT_EQ(list->selectionMode(), QAbstractItemView::NoSelection);
  EXPECT_EQ(list->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(list->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_TRUE(list->isSortingEnabled());
}

// Only digits can be typed into these fields: no sign, no decimal point.
TEST_F(ControlsTest, DigitsOnlyFieldsRejectEverythingButDigits) {
  for (int id : digitsOnlyFields()) {
    auto* field = find<QLineEdit>(id);
    ASSERT_NE(field->validator(), nullptr) << id;
    // validate() takes the text and the cursor position by non-const reference, so both must be
    // named variables. The result has to be Invalid: a line edit refuses a keystroke for that
    // state but lets an Intermediate text stand.
    QString typed = QStringLiteral("-1.5e2x");
    int pos = 0;
    EXPECT_EQ(field->validator()->validate(typed, pos), QValidator::Invalid) << id;
    // Ten digits are accepted, so the validator looks at the kind of character and not at a range.
    // Ranges such as 0 to 50000 are checked when the dialog reads its fields.
    QString digits = QStringLiteral("0123456789");
    EXPECT_EQ(field->validator()->validate(digits, pos), QValidator::Acceptable) << id;
  }
  // These fields need more than digits: an m/z limit may have a fraction (300.25), the bin size
  // may be written "1/3", and the filters are free text.
  for (int id : {IdMzMin, IdMzMax, IdBinSize, IdFilterText, IdCustomFilter})
    EXPECT_EQ(find<QLineEdit>(id)->validator(), nullptr) << id;
}

// Closes the next modal window once the event loop runs, reporting its title
// and texts through `seen`.
void closeNextModal(QStringList& seen) {
  // A modal box blocks its caller in an event loop of its own, so the timer has to be set before
  // the box is opened and then fires inside that loop. `seen` is captured by reference and must
  // still exist at that moment.
  QTimer::singleShot(0, [&seen] {
    QWidget* modal = QApplication::activeModalWidget();
    // With no modal window open nothing is recorded, and the caller's comparison with the expected
    // texts fails.
    if (modal == nullptr) return;
    seen << modal->windowTitle();
    for (QLabel* l : modal->findChildren<QLabel*>())
      if (!l->text().isEmpty()) seen << l->text();
    for (QAbstractButton* b : modal->findChildren<QAbstractButton*>()) {
      // text() returns a copy, so removing the mnemonic mark leaves the button's own caption as it
      // is.
      if (b->text().remove(QLatin1Char('&')) == QStringLiteral("OK")) {
        // Recorded before the click, so that the list shows the box was closed through its OK
        // button.
        seen << QStringLiteral("[OK]");
        b->click();
        return;
      }
    }
  });
}

TEST_F(ControlsTest, AboutButtonAndMenuItemOpenTheAboutBox) {
  QStringList seen;
  closeNextModal(seen);
  // Returns only after the box has closed, so `seen` is complete on the next line.
  click(IdAbout);
  EXPECT_EQ(seen,
            (QStringList{"About Quillon", "Quillon Version " QUILLON_VERSION, "Build Date: August 11, 2009", "[OK]"}));

  // With the ActionsContextMenu policy checked below, Qt builds the dialog's context menu from
  // exactly these actions.
  const QList<QAction*> actions = dialog->actions();
  auto about = std::find_if(actions.begin(), actions.end(),
                            [](QAction* a) { return a->text() == QStringLiteral("&About Quillon..."); });
  ASSERT_NE(about, actions.end());
  EXPECT_EQ(dialog->contextMenuPolicy(), Qt::ActionsContextMenu);
  // The helper appends, so the texts of the first box must go before the second one is recorded.
  seen.clear();
  closeNextModal(seen);
  (*about)->trigger();
  // value(0) yields an empty string for an empty list, which turns a box that never opened into a
  // failed comparison instead of an access out of range.
  EXPECT_EQ(seen.value(0), "About Quillon");
}

TEST(QtPromptsTest, WarningIsAnOkBoxCaptionedWithTheProgramName) {
  // This suite does not use the dialog fixture, so it has to make sure of the application itself.
  ensureApplication();
  QStringList seen;
  QTimer::singleShot(0, [&seen] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // Inside the lambda a failed ASSERT leaves only the lambda, not the test.
    ASSERT_NE(box, nullptr);
    seen << box->windowTitle() << box->text();
    EXPECT_EQ(box->icon(), QMessageBox::Warning);
    EXPECT_EQ(box->buttons().size(), 1);
    box->button(QMessageBox::Ok)->click();
  });
  makeQtPrompts()->warn(nullptr, QStringLiteral("Enter a number."));
  // The caption equals the program name that ensureApplication() passes as argv[0], which Qt takes
  // as the application name by default.
  EXPECT_EQ(seen, (QStringList{"quillon_dialog_tests", "Enter a number."}));
  EXPECT_EQ(messageCaption(), "quillon_dialog_tests");
}

TEST(QtPromptsTest, FileFiltersInOrder) {
  // Qt's file dialogs take several filters as one string separated by ";;".
  EXPECT_EQ(spectrumFileFilters().split(QStringLiteral(";;")),
            (QStringList{"Spectrum files (*.raw *.RAW *.mzML *.mzXML *.gz)", "RAW Files (*.raw)",
                         "All files (*)"}));
}

}  // namespace
}  // namespace quillon::test
