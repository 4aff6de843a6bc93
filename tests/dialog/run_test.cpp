// "Execute", "Cancel", the window's cancel command and the run status
// operations on the dialog's controls.
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPalette>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTableWidget>
#include <QUrl>
#include <clocale>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "dialog_test_support.h"

namespace quillon::test {
namespace {

namespace fs = std::filesystem;

// Watches a run from the dialog's own operations.
class WatchedDialog : public MainDialog {
 public:
  using MainDialog::MainDialog;

  void setFileProgress(int position, int total, const std::string& label, const KeptCounts& kept) override {
    maxFilePosition = std::max(maxFilePosition, position);
    MainDialog::setFileProgress(position, total, label, kept);
  }
  void pumpMessages() override {
    MainDialog::pumpMessages();
    ++pumps;
    if (onPump) onPump(pumps);
  }

  int maxFilePosition = 0;
  int pumps = 0;
  std::function<void(int)> onPump;
};

// A folder that lives as long as the object. The process id separates test programs and the
// counter separates folders within one, so a test may hold two at once.
class TempFolder {
 public:
  TempFolder() {
    path_ =
        fs::temp_directory_path() / ("quillon_dialog_" + std::to_string(QCoreApplication::applicationPid()) +
                                     "_" + std::to_string(++count_));
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TempFolder() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
  static inline int count_ = 0;
};

// With 'S' this gives the number of spectra in an MS1 or MS2 text file. A file that does not exist
// gives 0, as the first getline fails, so tests that compare counts also require one above 0.
long countLines(const fs::path& file, char first) {
  std::ifstream in(file);
  long n = 0;
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] == first) ++n;
  return n;
}

class RunTest : public DialogTest {
 protected:
  // Leaves a dialog ready to run: one input file, the scratch folder as destination, MS1 and MS2
  // ticked. WindowCancelDuringTheRunEndsTheDialogAfterIt calls it again for a new dialog, so it
  // must also work a second time within one test.
  void SetUp() override {
    watched = makeDialog<WatchedDialog>(prompts);
    // Set before the fixture's own dialog is let go, so that shown does not point to a destroyed
    // window.
    shown = watched.get();
    dialog.reset();
    // The file prompt answers from this list, so it has to be filled before the click that opens
    // the prompt.
    prompts->files = {QStringLiteral(QUILLON_TEST_DATA "/small.mzML")};
    click(IdSelectFiles);
    type(IdDestinationField, QString::fromStdString(out.path().string()));
    click(IdMs1);
    click(IdMs2);
  }
  // Declared before the dialog and therefore destroyed after it: the folder is removed only when
  // no dialog is left that could use it.
  TempFolder out;
  std::unique_ptr<WatchedDialog> watched;
};

TEST_F(RunTest, ExecuteConvertsTheBatchIntoMs1AndMs2Files) {
  // The run disables the inputs and has to restore the same set, not simply enable everything, so
  // the enabled ids are collected before and after and compared.
  std::set<int> enabledBefore;
  for (int id : allInputs())
    if (find(id)->isEnabled()) enabledBefore.insert(id);
  bool disabledWhileRunning = true;
  int fileBarMax = 0;
  // Both values gather over all pumps: the bar's highest value is kept, and a single pump with
  // "Execute" or MS1 enabled, or "Cancel" disabled, turns the flag false for good.
  watched->onPump = [&](int) {
    fileBarMax = std::max(fileBarMax, find<QProgressBar>(IdFileProgress)->value());
    disabledWhileRunning = disabledWhileRunning && !find(IdExecute)->isEnabled() &&
                           !find(IdMs1)->isEnabled() && find(IdCancel)->isEnabled();
  };
  // The click returns only when the run is over, so the outcome and the files can be read on the
  // next lines.
  click(IdExecute);

  const RunOutcome& outcome = watched->lastOutcome();
  ASSERT_EQ(outcome.files.size(), 1u);
  EXPECT_TRUE(outcome.files[0].converted) << outcome.files[0].error;
  EXPECT_FALSE(outcome.stopped);
  const long ms1 = outcome.files[0].ledger.written[OutMs1];
  const long ms2 = outcome.files[0].ledger.written[OutMs2];
  EXPECT_GT(ms1, 0);
  EXPECT_GT(ms2, 0);
  // The ledger and the file are counted independently: one by the run, the other from the S lines
  // on disk.
  EXPECT_EQ(countLines(out.path() / "small.ms1", 'S'), ms1);
  EXPECT_EQ(countLines(out.path() / "small.ms2", 'S'), ms2);

  // disabledWhileRunning starts as true, so without at least one pump the check after this one
  // would pass untested.
  EXPECT_GT(watched->pumps, 0);
  EXPECT_TRUE(disabledWhileRunning);
  EXPECT_GT(watched->maxFilePosition, 0);
  EXPECT_GT(fileBarMax, 0);
  auto* batch = find<QProgressBar>(IdBatchProgress);
  EXPECT_EQ(batch->value(), batch->maximum());
  EXPECT_EQ(batch->maximum(), 1);
  EXPECT_EQ(find<QLineEdit>(IdMessage)->text(), IdleMessage);
  EXPECT_TRUE(prompts->warnings.isEmpty()) << prompts->warnings.join('\n').toStdString();
  std::set<int> enabledAfter;
  for (int id : allInputs())
    if (find(id)->isEnabled()) enabledAfter.insert(id);
  EXPECT_EQ(enabledAfter, enabledBefore);
  EXPECT_TRUE(watched->isVisible());
}

// Binary mode keeps every byte as it was written. A missing file reads as empty, which the locale
// test rules out before it compares.
std::string contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Qt gives the program the user's locale; with decimal commas there, the
// dialog's runs write every byte as under "C".
TEST_F(RunTest, DecimalCommaLocaleChangesNoOutputByte) {
  // Each input is converted twice into separate folders, first under the locale in force and then
  // under the German one, where 0.5 is printed as "0,5".
  for (const char* input : {QUILLON_TEST_DATA "/small.RAW", QUILLON_TEST_DATA "/small.mzML"}) {
    SCOPED_TRACE(input);
    TempFolder plain, comma;
    prompts->files = {QString::fromUtf8(input)};
    click(IdSelectFiles);
    type(IdDestinationField, QString::fromStdString(plain.path().string()));
    click(IdExecute);
    // at(0) throws when the run was refused and has no file outcome, so the test fails there
    // instead of reading past the end.
    ASSERT_TRUE(watched->lastOutcome().files.at(0).converted);
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr)
      GTEST_SKIP() << "locale de_DE.UTF-8 is not installed";
    type(IdDestinationField, QString::fromStdString(comma.path().string()));
    click(IdExecute);
    // Set back before the assertion, which leaves the test when it fails, and before the next
    // input, whose first run must not have decimal commas.
    std::setlocale(LC_ALL, "C");
    ASSERT_TRUE(watched->lastOutcome().files.at(0).converted);
    for (const char* name : {"small.ms1", "small.ms2"}) {
      const std::string written = contents(plain.path() / name);
      EXPECT_FALSE(written.empty()) << name;
      // Compared inside EXPECT_TRUE so that a difference prints the file's name and not the whole
      // of both files.
      EXPECT_TRUE(written == contents(comma.path() / name)) << name << " differs";
    }
  }
}

QString summaryText(const MainDialog& d) {
  return d.findChild<QPlainTextEdit*>(QStringLiteral("runSummary"))->toPlainText();
}

std::string fileText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A field that fails its rule stops "Execute": its message is shown, the field
// gets the focus, and nothing is converted, so an earlier good file stays.
TEST_F(RunTest, AFailedFieldRefusesTheRunAndKeepsEarlierFiles) {
  click(IdExecute);
  const std::string earlier = fileText(out.path() / "small.ms2");
  ASSERT_GT(countLines(out.path() / "small.ms2", 'S'), 0);
  type(IdMinPeaks, "60000");
  click(IdExecute);
  EXPECT_EQ(prompts->warnings.value(0), "Minimum Num of Peaks: Enter an integer between 0 and 50000.");
  EXPECT_EQ(watched->focusWidget(), find(IdMinPeaks));
  EXPECT_EQ(find<QLineEdit>(IdMinPeaks)->selectedText(), "60000");
  EXPECT_FALSE(watched->lastOutcome().refused.empty());
  EXPECT_TRUE(watched->lastOutcome().files.empty());
  EXPECT_EQ(fileText(out.path() / "small.ms2"), earlier);
  EXPECT_EQ(summaryText(*watched).toStdString().rfind("Nothing converted: ", 0), 0u);
  EXPECT_EQ(text(IdMessage), IdleMessage);
  EXPECT_TRUE(find(IdExecute)->isEnabled());
}

// No output kind ticked: the command line's refusal, and nothing written.
TEST_F(RunTest, ABatchWithNoOutputKindIsRefusedAsOnTheCommandLine) {
  click(IdMs1);
  click(IdMs2);
  click(IdExecute);
  const std::string refusal =
      "no output kind selected; choose at least one of: -ms1 -ms2 -ms3 -zs -uzs -srm -msmat --mzml --mgf";
  EXPECT_EQ(prompts->warnings.value(0).toStdString(), refusal);
  EXPECT_EQ(watched->lastOutcome().refused, refusal);
  EXPECT_TRUE(fs::is_empty(out.path()));
  EXPECT_EQ(summaryText(*watched).toStdString(), "Nothing converted: " + refusal + ".");
}

// "Cancel" pressed while the run handles events stops it; what was converted
// so far stays in the files.
TEST_F(RunTest, CancelDuringTheRunKeepsTheSpectraSoFar) {
  // An undisturbed run supplies the measures for the stopped one: how many MS2 spectra the input
  // gives and how often the run handles events.
  click(IdExecute);
  const long fullMs2 = watched->lastOutcome().files.at(0).ledger.written[OutMs2];
  const int fullPumps = watched->pumps;
  // More than 6 pumps put the halfway point at pump 3 or later, for example 7 / 2 = 3, so there is
  // work on both sides of the stop.
  ASSERT_GT(fullPumps, 6);

  // The counter runs on from one run to the next, so it starts again at 0 to be comparable with
  // fullPumps / 2.
  watched->pumps = 0;
  watched->onPump = [&](int pump) {
    if (pump == fullPumps / 2) click(IdCancel);
  };
  click(IdExecute);
  const RunOutcome& outcome = watched->lastOutcome();
  EXPECT_TRUE(outcome.stopped);
  ASSERT_EQ(outcome.files.size(), 1u);
  const long kept = outcome.files[0].ledger.written[OutMs2];
  // More than none and fewer than all: the stop fell within the MS2 output, and what had been read
  // by then was written.
  EXPECT_GT(kept, 0);
  EXPECT_LT(kept, fullMs2);
  // The complete file of the first run stays; the part goes beside it.
  EXPECT_EQ(countLines(out.path() / "small.ms2", 'S'), fullMs2);
  EXPECT_EQ(countLines(out.path() / "small.partial.ms2", 'S'), kept);
  EXPECT_EQ(outcome.files[0].partialFiles,
            (std::vector<std::string>{(out.path() / "small.partial.ms1").string(),
                                      (out.path() / "small.partial.ms2").string()}));
  EXPECT_TRUE(watched->isVisible());  // "Cancel" does not end the dialog
  EXPECT_EQ(find<QLineEdit>(IdMessage)->text(), IdleMessage);
  EXPECT_TRUE(find(IdExecute)->isEnabled());
}

// Escape or the close box during a run: the run stops, and the dialog ends
// once it has returned.
TEST_F(RunTest, WindowCancelDuringTheRunEndsTheDialogAfterIt) {
  // Both ways reach the window itself and not the "Cancel" button, which leaves the dialog open.
  const std::function<void()> cancels[] = {
      [this] {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(watched.get(), &escape);
      },
      [this] { watched->close(); },
  };
  for (const auto& cancel : cancels) {
    // The way tried before has closed its dialog, so each one gets a new dialog.
    SetUp();
    bool visibleAfterCancel = false;
    watched->onPump = [&](int pump) {
      if (pump == 2) {
        cancel();
        // Read right after the cancel, while the run is still on the call stack: the window has to
        // stay until the run has returned, since the run still uses its controls.
        visibleAfterCancel = watched->isVisible() && watched->running();
      }
    };
    click(IdExecute);
    EXPECT_TRUE(visibleAfterCancel);
    EXPECT_TRUE(watched->lastOutcome().stopped);
    EXPECT_FALSE(watched->isVisible());
    EXPECT_EQ(watched->result(), QDialog::Rejected);
  }
}

// The line under the progress bars keeps what the run did after the message
// field has gone back to idle: the counts equal the S lines of the files.
TEST_F(RunTest, SummaryLineKeepsTheRunsCounts) {
  auto* summary = watched->findChild<QPlainTextEdit*>(QStringLiteral("runSummary"));
  ASSERT_NE(summary, nullptr);
  EXPECT_TRUE(summary->isReadOnly());
  // The two widgets may have different parents, so both positions are mapped to the dialog before
  // their heights are compared.
  EXPECT_GT(summary->mapTo(watched.get(), QPoint(0, 0)).y(),
            find(IdBatchProgress)->mapTo(watched.get(), QPoint(0, 0)).y());
  click(IdExecute);
  ASSERT_TRUE(watched->lastOutcome().files.at(0).converted);
  const long ms1 = countLines(out.path() / "small.ms1", 'S');
  const long ms2 = countLines(out.path() / "small.ms2", 'S');
  ASSERT_GT(ms1, 0);
  ASSERT_GT(ms2, 0);
  // Kept whole, because the same text is compared again after the idle clicks below.
  const std::string line = summaryText(*watched).toStdString();
  EXPECT_EQ(line.rfind("1 file converted, 0 failed. ", 0), 0u) << line;
  EXPECT_NE(line.find(" MS1 " + std::to_string(ms1) + " written."), std::string::npos) << line;
  EXPECT_NE(line.find(" MS2 " + std::to_string(ms2) + " written."), std::string::npos) << line;
  EXPECT_NE(line.find("Output folder: " + out.path().string() + "/"), std::string::npos) << line;
  // A scroll range that ends at 0 means that there is nothing to scroll.
  EXPECT_EQ(summary->verticalScrollBar()->maximum(), 0);  // two lines show it whole
  EXPECT_EQ(text(IdMessage), IdleMessage);
  // The tooltip holds the per-file summary of the command line.
  EXPECT_TRUE(summary->toolTip().startsWith(
      QStringLiteral("Summary:\n  " QUILLON_TEST_DATA "/small.mzML: converted")))
      << summary->toolTip().toStdString();

  // It stays through idle work and changes only with the next run.
  click(IdMs3);
  // The second click takes the tick away again, so the filtered run below writes the same kinds as
  // the first.
  click(IdMs3);
  EXPECT_EQ(summaryText(*watched).toStdString(), line);

  // The scans a filter leaves out are counted by that filter: with the ones
  // written they make up every MS2 scan.
  type(IdMinPeaks, "700");
  click(IdExecute);
  const long kept = countLines(out.path() / "small.ms2", 'S');
  // The filter must leave out at least one scan, or the summary would have no dropped count to
  // check.
  ASSERT_LT(kept, ms2);
  const std::string filtered = summaryText(*watched).toStdString();
  // The two numbers have to add up to the unfiltered count: were 30 scans written before and 12
  // now, the text would read "12 written; 18 dropped".
  EXPECT_NE(filtered.find(" MS2 " + std::to_string(kept) + " written; " + std::to_string(ms2 - kept) +
                          " dropped: fewer than 700 peaks (--min-peaks)."),
            std::string::npos)
      << filtered;
}

// A refused MSMAT bin size fails the file; the line keeps the reason that the
// message field showed only for a moment.
TEST_F(RunTest, SummaryLineKeepsARefusedBinSize) {
  click(IdMsmat);
  // Three bins of 0.3 cover 0.9 of the basis 1.0 and leave about 0.1, so this size does not divide
  // it evenly.
  type(IdBinSize, "0.3");
  click(IdExecute);
  ASSERT_FALSE(watched->lastOutcome().files.at(0).converted);
  const std::string line = summaryText(*watched).toStdString();
  EXPECT_EQ(line.rfind("0 files converted, 1 failed. ", 0), 0u) << line;
  EXPECT_NE(line.find("small.mzML failed: Error with bin size: must divide evenly into basis of 1.00000; "
                      "remainder of division is "),
            std::string::npos)
      << line;
  EXPECT_EQ(text(IdMessage), IdleMessage);
}

// The full run before the stopped one matters twice: it gives the number of pumps to halve, and it
// leaves a complete small.ms2, without which the summary would have no earlier file to name.
TEST_F(RunTest, SummaryLineAfterCancelSaysWhatWasKept) {
  click(IdExecute);
  const int fullPumps = watched->pumps;
  watched->pumps = 0;
  watched->onPump = [&](int pump) {
    if (pump == fullPumps / 2) click(IdCancel);
  };
  click(IdExecute);
  ASSERT_TRUE(watched->lastOutcome().stopped);
  const long kept = countLines(out.path() / "small.partial.ms2", 'S');
  const std::string line = summaryText(*watched).toStdString();
  // The only file of the batch was cut short, so it does not count as converted and is named by
  // itself, although its spectra are kept.
  EXPECT_EQ(line.rfind("Stopped: kept 0 files converted and small.mzML up to the stop. ", 0), 0u) << line;
  EXPECT_NE(line.find(" MS2 " + std::to_string(kept) + " written"), std::string::npos) << line;
  EXPECT_NE(line.find("kept the earlier " + (out.path() / "small.ms2").string() +
                      "; the part up to the stop is " + (out.path() / "small.partial.ms2").string()),
            std::string::npos)
      << line;
}

// While a run reads the batch, neither a drop nor Delete changes it.
TEST_F(RunTest, TheBatchStaysAsItIsDuringARun) {
  auto* list = find<QListWidget>(IdFileList);
  // Starts as true, so the test also fails when the run never reaches the pump that sends the
  // drop.
  bool dropTaken = true;
  watched->onPump = [&](int pump) {
    if (pump != 2) return;
    QMimeData data;
    // An input that the program does convert, as the locale test shows, so a refusal comes from
    // the run and not from the kind of file.
    data.setUrls({QUrl::fromLocalFile(QStringLiteral(QUILLON_TEST_DATA "/small.RAW"))});
    // A scroll area such as the list receives drags through its viewport, so the position and the
    // receiver are the viewport's.
    QDragEnterEvent enter(list->viewport()->rect().center(), Qt::CopyAction, &data, Qt::LeftButton,
                          Qt::NoModifier);
    QCoreApplication::sendEvent(list->viewport(), &enter);
    dropTaken = enter.isAccepted();
    // Delete acts on the chosen row; without one the key would change nothing even in an idle
    // dialog.
    list->setCurrentRow(0);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QCoreApplication::sendEvent(list, &press);
  };
  click(IdExecute);
  EXPECT_FALSE(dropTaken);
  // The list on screen and the settings each hold the batch, so both are checked.
  EXPECT_EQ(list->count(), 1);
  EXPECT_EQ(watched->settings().rawFiles.size(), 1u);
  EXPECT_TRUE(list->acceptDrops());  // taken again once idle
}

QString cellText(const QTableWidget* table, int row, int column) {
  const QTableWidgetItem* item = table->item(row, column);
  return item == nullptr ? QString() : item->text();
}

enum Column { FileColumn, StateColumn, WrittenColumn, DroppedColumn, ReportColumn };

// A malformed file among good ones: the batch goes on past it without a message
// box, in the order the list shows, and the table keeps what became of each.
TEST_F(RunTest, AFailedFileGoesToTheTableAndTheBatchGoesOn) {
  const QString bad = QStringLiteral(QUILLON_TEST_DATA "/bad/truncated.mzML");
  prompts->files = {QStringLiteral(QUILLON_TEST_DATA "/small.mzML"),
                    QStringLiteral(QUILLON_TEST_DATA "/small.zlib.mzML"), bad};
  click(IdSelectFiles);
  type(IdDestinationField, QString::fromStdString(out.path().string()));
  QStringList barTexts;
  watched->onPump = [&](int) {
    const QString text = find<QProgressBar>(IdFileProgress)->format();
    if (!text.isEmpty() && (barTexts.isEmpty() || barTexts.back() != text)) barTexts << text;
  };
  click(IdExecute);

  EXPECT_TRUE(prompts->warnings.isEmpty()) << prompts->warnings.join('\n').toStdString();
  const RunOutcome& outcome = watched->lastOutcome();
  ASSERT_EQ(outcome.files.size(), 3u);
  // The list sorts the bad file first: converted first, and the others still follow it.
  EXPECT_EQ(QString::fromStdString(outcome.files[0].rawFile), bad);
  EXPECT_FALSE(outcome.files[0].converted);
  ASSERT_FALSE(outcome.files[0].error.empty());
  auto* table = find<QTableWidget>(IdResultTable);
  ASSERT_EQ(table->rowCount(), 3);
  const char* names[] = {"truncated.mzML", "small.mzML", "small.zlib.mzML"};
  const char* bases[] = {"truncated", "small", "small.zlib"};
  for (int row = 0; row < 3; ++row) {
    SCOPED_TRACE(names[row]);
    EXPECT_EQ(cellText(table, row, FileColumn), names[row]);
    if (row == 0) {
      const QString state = cellText(table, row, StateColumn);
      EXPECT_TRUE(state.startsWith("FAILED: ")) << state.toStdString();
      EXPECT_TRUE(QString::fromStdString(outcome.files[0].error).endsWith(state.mid(8)))
          << state.toStdString();
      EXPECT_GT(state.size(), 12);                        // a cause, not the bare word
      EXPECT_GT(table->columnSpan(row, StateColumn), 1);  // the cause has the count columns' room
      EXPECT_FALSE(fs::exists(out.path() / "truncated.ms2"));
      continue;
    }
    EXPECT_EQ(cellText(table, row, StateColumn), "converted");
    const long ms1 = countLines(out.path() / (std::string(bases[row]) + ".ms1"), 'S');
    const long ms2 = countLines(out.path() / (std::string(bases[row]) + ".ms2"), 'S');
    ASSERT_GT(ms2, 0);
    EXPECT_EQ(cellText(table, row, WrittenColumn), QStringLiteral("MS1 %1, MS2 %2").arg(ms1).arg(ms2));
    EXPECT_EQ(cellText(table, row, DroppedColumn), "0");
    EXPECT_EQ(table->cellWidget(row, ReportColumn), nullptr);  // no report asked for
  }
  // The batch bar says so, in another colour than a clean run's.
  auto* batch = find<QProgressBar>(IdBatchProgress);
  EXPECT_EQ(batch->format(), "3 files: 2 converted, 1 FAILED");
  EXPECT_EQ(batch->value(), batch->maximum());
  const QColor failedColour = batch->palette().color(QPalette::Highlight);
  // The file bar counted each file up in percent, with the time it took.
  ASSERT_FALSE(barTexts.isEmpty());
  const QRegularExpression shape(QStringLiteral("^[0-9]{1,3}%  [0-9]+:[0-9]{2}$"));
  for (const QString& text : barTexts) EXPECT_TRUE(shape.match(text).hasMatch()) << text.toStdString();
  EXPECT_TRUE(barTexts.contains(QStringLiteral("100%  0:00")) || barTexts.back().startsWith("100%"));

  prompts->files = {QStringLiteral(QUILLON_TEST_DATA "/small.mzML")};
  click(IdSelectFiles);
  type(IdDestinationField, QString::fromStdString(out.path().string()));
  click(IdExecute);
  EXPECT_EQ(batch->format(), "1 file: 1 converted");
  EXPECT_NE(batch->palette().color(QPalette::Highlight), failedColour);
  EXPECT_EQ(find<QTableWidget>(IdResultTable)->rowCount(), 1);  // the table holds the last run only
}

// A stop: the file it ended and the files it left unbegun are rows as well.
TEST_F(RunTest, TheTableNamesTheFilesAStopLeft) {
  prompts->files = {QStringLiteral(QUILLON_TEST_DATA "/small.RAW"),
                    QStringLiteral(QUILLON_TEST_DATA "/small.mzML")};
  click(IdSelectFiles);
  type(IdDestinationField, QString::fromStdString(out.path().string()));
  watched->onPump = [&](int pump) {
    if (pump == 3) click(IdCancel);
  };
  click(IdExecute);
  ASSERT_TRUE(watched->lastOutcome().stopped);
  auto* table = find<QTableWidget>(IdResultTable);
  ASSERT_EQ(table->rowCount(), 2);
  EXPECT_EQ(cellText(table, 0, FileColumn), "small.mzML");  // the list's order, not the selection's
  EXPECT_TRUE(cellText(table, 0, StateColumn).startsWith("stopped"))
      << cellText(table, 0, StateColumn).toStdString();
  EXPECT_EQ(cellText(table, 1, FileColumn), "small.RAW");
  EXPECT_EQ(cellText(table, 1, StateColumn), "not started");
  EXPECT_EQ(find<QProgressBar>(IdBatchProgress)->format(), "2 files: 0 converted, 1 stopped, 1 not started");
}

// A setting that would fail every file alike ends the batch at its first file:
// in the table as well, with the files it left unbegun, and no message box.
TEST_F(RunTest, ASettingThatEndsTheBatchIsARowToo) {
  prompts->files = {QStringLiteral(QUILLON_TEST_DATA "/small.RAW"),
                    QStringLiteral(QUILLON_TEST_DATA "/small.mzML")};
  click(IdSelectFiles);
  type(IdDestinationField, QString::fromStdString(out.path().string()));
  click(IdAverage);
  type(IdAverageWidth, "0");
  click(IdExecute);
  EXPECT_TRUE(prompts->warnings.isEmpty()) << prompts->warnings.join('\n').toStdString();
  ASSERT_EQ(watched->lastOutcome().files.size(), 1u);
  EXPECT_EQ(watched->lastOutcome().files[0].end, FileEnd::EndsBatch);
  auto* table = find<QTableWidget>(IdResultTable);
  ASSERT_EQ(table->rowCount(), 2);
  EXPECT_EQ(cellText(table, 0, StateColumn).toStdString(),
            "FAILED: " + watched->lastOutcome().files[0].error);
  EXPECT_EQ(cellText(table, 1, StateColumn), "not started");
  EXPECT_EQ(find<QProgressBar>(IdBatchProgress)->format(), "2 files: 0 converted, 1 FAILED, 1 not started");
}

// "Open folder" hands the output folder to the desktop; before a run, the
// Destination's folder.
TEST_F(RunTest, OpenFolderAsksTheDesktopForTheOutputFolder) {
  click(IdOpenFolder);
  click(IdExecute);
  type(IdDestinationField, QStringLiteral("/elsewhere"));
  click(IdOpenFolder);
  const QUrl folder = QUrl::fromLocalFile(QString::fromStdString(out.path().string()));
  EXPECT_EQ(prompts->opened, (QList<QUrl>{folder, folder}));
}

// The "QC report" box writes each file's report beside its outputs; the table
// links it, and the link opens it through the desktop.
TEST_F(RunTest, QcReportBoxWritesTheReportAndTheTableLinksIt) {
  click(IdQcReport);
  EXPECT_EQ(watched->settings().writeReport, 1);
  click(IdExecute);
  const FileOutcome& file = watched->lastOutcome().files.at(0);
  ASSERT_TRUE(file.converted) << file.error;
  ASSERT_FALSE(file.reportFile.empty());
  EXPECT_EQ(fs::path(file.reportFile).parent_path(), out.path());
  EXPECT_GT(fs::file_size(file.reportFile), 0u);
  auto* link = qobject_cast<QLabel*>(find<QTableWidget>(IdResultTable)->cellWidget(0, ReportColumn));
  ASSERT_NE(link, nullptr);
  const QUrl report = QUrl::fromLocalFile(QString::fromStdString(file.reportFile));
  EXPECT_TRUE(link->text().contains(report.toString(QUrl::FullyEncoded))) << link->text().toStdString();
  emit link->linkActivated(report.toString(QUrl::FullyEncoded));
  EXPECT_EQ(prompts->opened, QList<QUrl>{report});

  // Unticked, the next run writes none (the next run's outcome replaces `file`).
  const std::string reportFile = file.reportFile;
  fs::remove(reportFile);
  click(IdQcReport);
  click(IdExecute);
  EXPECT_FALSE(fs::exists(reportFile));
  EXPECT_EQ(find<QTableWidget>(IdResultTable)->cellWidget(0, ReportColumn), nullptr);

  // Several files: one page for the batch as well, as the command line writes it, linked below them.
  click(IdQcReport);
  prompts->files = {QStringLiteral(QUILLON_TEST_DATA "/small.mzML"),
                    QStringLiteral(QUILLON_TEST_DATA "/small2.RAW")};
  click(IdSelectFiles);
  type(IdDestinationField, QString::fromStdString(out.path().string()));
  click(IdExecute);
  auto* table = find<QTableWidget>(IdResultTable);
  ASSERT_EQ(table->rowCount(), 3);
  const fs::path page = out.path() / "quillon-batch.qc.html";
  EXPECT_TRUE(fs::exists(page));
  EXPECT_EQ(cellText(table, 2, FileColumn), "the batch");
  auto* pageLink = qobject_cast<QLabel*>(table->cellWidget(2, ReportColumn));
  ASSERT_NE(pageLink, nullptr);
  EXPECT_TRUE(
      pageLink->text().contains(QUrl::fromLocalFile(QString::fromStdString(page.string())).toString()))
      << pageLink->text().toStdString();
  for (int row = 0; row < 2; ++row) EXPECT_NE(table->cellWidget(row, ReportColumn), nullptr) << row;
}

// The "mzML" and "MGF" boxes write those files beside the others: the mzML of
// every scan the file holds, the MGF of the MS2 spectra the MS2 file holds.
TEST_F(RunTest, MzmlAndMgfBoxesWriteThoseFiles) {
  click(IdMzml);
  click(IdMgf);
  EXPECT_EQ(watched->settings().outputMzml, 1);
  EXPECT_EQ(watched->settings().outputMgf, 1);
  click(IdExecute);
  const FileOutcome& file = watched->lastOutcome().files.at(0);
  ASSERT_TRUE(file.converted) << file.error;
  const long ms1 = file.ledger.written[OutMs1], ms2 = file.ledger.written[OutMs2];
  ASSERT_GT(ms2, 0);
  std::ifstream mzml(out.path() / "small.mzML");
  const std::string text((std::istreambuf_iterator<char>(mzml)), std::istreambuf_iterator<char>());
  long spectra = 0;
  for (std::size_t at = text.find("<spectrum "); at != std::string::npos;
       at = text.find("<spectrum ", at + 1))
    ++spectra;
  EXPECT_EQ(spectra, ms1 + ms2);
  EXPECT_NE(text.find("<fileChecksum>"), std::string::npos);
  EXPECT_EQ(cellText(find<QTableWidget>(IdResultTable), 0, WrittenColumn),
            QStringLiteral("MS1 %1, MS2 %2, MGF %3, mzML %4").arg(ms1).arg(ms2).arg(file.ledger.besides[OutMgf]).arg(spectra));
  // A record ("BEGIN IONS") per candidate charge, as the MS2 file's Z lines.
  EXPECT_EQ(countLines(out.path() / "small.mgf", 'B'), countLines(out.path() / "small.ms2", 'Z'));

  // Unticked, the next run writes neither.
  fs::remove(out.path() / "small.mzML");
  fs::remove(out.path() / "small.mgf");
  click(IdMzml);
  click(IdMgf);
  click(IdExecute);
  EXPECT_FALSE(fs::exists(out.path() / "small.mzML"));
  EXPECT_FALSE(fs::exists(out.path() / "small.mgf"));
}

// A Destination that does not exist is made, parents and all, as -o makes it;
// one that cannot be made refuses the run and names the field.
TEST_F(RunTest, AMissingDestinationIsMade) {
  const fs::path made = out.path() / "new" / "folder";
  type(IdDestinationField, QString::fromStdString(made.string()));
  click(IdExecute);
  ASSERT_TRUE(watched->lastOutcome().files.at(0).converted);
  EXPECT_GT(countLines(made / "small.ms2", 'S'), 0);
  EXPECT_TRUE(prompts->warnings.isEmpty());

  std::ofstream(out.path() / "plain") << "a file";
  type(IdDestinationField, QString::fromStdString((out.path() / "plain" / "sub").string()));
  click(IdExecute);
  EXPECT_TRUE(watched->lastOutcome().files.empty());
  ASSERT_EQ(prompts->warnings.size(), 1);
  EXPECT_TRUE(prompts->warnings[0].startsWith("Destination: cannot create the output folder "))
      << prompts->warnings[0].toStdString();
  EXPECT_TRUE(find(IdExecute)->isEnabled());
}

// "Execute" waits for a batch: "Clear" disables it, a selection or a drop enables it.
TEST_F(RunTest, ExecuteNeedsABatch) {
  EXPECT_TRUE(find(IdExecute)->isEnabled());
  click(IdClear);
  EXPECT_FALSE(find(IdExecute)->isEnabled());
  click(IdExecute);
  EXPECT_TRUE(watched->lastOutcome().files.empty());
  EXPECT_EQ(watched->pumps, 0);
  click(IdSelectFiles);
  EXPECT_TRUE(find(IdExecute)->isEnabled());
}

using StatusTest = DialogTest;

TEST_F(StatusTest, FileProgressShowsTheSpectrumPosition) {
  auto* bar = find<QProgressBar>(IdFileProgress);
  dialog->setFileProgress(12, 3400, "run7", {});
  EXPECT_EQ(text(IdMessage), "run7   Spectrum: 12 of 3400");
  EXPECT_EQ(std::make_tuple(bar->minimum(), bar->maximum(), bar->value()), std::make_tuple(0, 3400, 12));
}

TEST_F(StatusTest, EmptyBatchShowsAnEmptyBar) {
  auto* bar = find<QProgressBar>(IdBatchProgress);
  dialog->setBatchProgress(2, 3);
  EXPECT_EQ(std::make_tuple(bar->maximum(), bar->value()), std::make_tuple(3, 2));
  dialog->setBatchProgress(0, 0);
  EXPECT_EQ(bar->value(), 0);
  EXPECT_GT(bar->maximum(), bar->minimum());  // an empty range would animate as busy
}

TEST_F(StatusTest, MessagesBinSizeAndAlerts) {
  dialog->showMessage("Writing matrix");
  EXPECT_EQ(text(IdMessage), "Writing matrix");
  dialog->showBinSize("0.333333");
  EXPECT_EQ(text(IdBinSize), "0.333333");
  dialog->showAlert("Average scans must have a value greater than 0.");
  EXPECT_EQ(prompts->warnings, QStringList{"Average scans must have a value greater than 0."});
}

// The stop is recorded even when nothing runs, while the window and its message stay as they are.
TEST_F(StatusTest, CancelWithoutARunChangesNothingVisible) {
  click(IdCancel);
  EXPECT_TRUE(dialog->stopRequested());
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(text(IdMessage), IdleMessage);
}

TEST_F(StatusTest, WindowCancelEndsTheIdleDialog) {
  // Each way takes the dialog as its argument, because SetUp runs again before every one and the
  // dialog of the pass before has ended.
  const std::function<void(MainDialog&)> cancels[] = {
      [](MainDialog& d) {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(&d, &escape);
      },
      [](MainDialog& d) { d.close(); },
      [](MainDialog& d) { d.findChild<QAbstractButton*>(QStringLiteral("c2"))->click(); },
      [](MainDialog& d) { d.endDialog(); },
  };
  for (const auto& cancel : cancels) {
    SetUp();
    cancel(*dialog);
    EXPECT_TRUE(dialog->stopRequested());
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
  }
}

}  // namespace
}  // namespace quillon::test
