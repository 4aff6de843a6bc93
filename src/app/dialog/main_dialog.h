#pragma once
// The main window: the batch, the output folder, every option of a conversion;
// below them, always in view, "Execute" and "Cancel", two progress bars, a
// one-line message field, the last run's summary and its table of files.
#include <QDialog>
#include <QElapsedTimer>
#include <QMargins>
#include <QPalette>
#include <QPointer>
#include <atomic>
#include <map>
#include <memory>

#include "app/batch_page.h"
#include "app/dialog/dialog_prompts.h"
#include "engine/conversion_run.h"
#include "engine/conversion_settings.h"
#include "engine/run_status.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLayout;
class QLineEdit;
class QPlainTextEdit;
class QListWidgetItem;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QTableWidget;

namespace quillon {

class FileListBox;

// The flag Cancel and the window's cancel command set; the dialog's own, held
// ahead of the status that reads it.
struct DialogStopFlag {
  std::atomic<bool> stop{false};
};

// Runs the batch on the window's thread, one file at a time, with its controls
// disabled around the call; events are handled at every report of the run.
class MainDialog : public QDialog, private DialogStopFlag, public RunStatus, public BatchHost {
  Q_OBJECT
 public:
  explicit MainDialog(ConversionSettings settings = {},
                      std::unique_ptr<DialogPrompts> prompts = makeQtPrompts(), QWidget* parent = nullptr);
  ~MainDialog() override;

  ConversionSettings& settings() { return settings_; }
  const RunOutcome& lastOutcome() const { return lastOutcome_; }
  bool running() const { return running_; }
  // Width in pixels the file list can scroll to; it only grows.
  int horizontalExtent() const;
  // The batch and the options; they scroll only when the window is cut to the
  // screen. The run's controls and its result lie below, outside it.
  QScrollArea* scrollArea() const { return scroll_; }
  // The window as large as its content where the screen's available area holds
  // it, else cut to that area; either way of fixed size and on the screen.
  void fitToScreen();

  // Writes every exchanged setting into its control.
  void showSettings();

  // Around a run: every control that could start one or change a setting
  // disabled, then enabled again by the enabling rules.
  void enterRunningState();
  void updateEnabledState();
  bool exchangeSettings();  // reads the controls into the settings; false when a field failed
  std::string destinationText();
  void setBatchProgress(int filesDone, int fileCount);
  // Handles every event already queued, without waiting for more.
  virtual void pumpMessages();
  void endDialog();

  // RunStatus: each report shows, then handles pending events (Cancel among them).
  void setFileProgress(int position, int total, const std::string& label, const KeptCounts& kept) override;
  void showMessage(const std::string& text) override;
  void showAlert(const std::string& text) override;
  void showBinSize(const std::string& text) override;

  // BatchHost
  RunStatus& fileStarted(int worker, int index) override;
  void fileEnded(int worker, int index, const FileOutcome& outcome) override;
  void batchNotice(const std::string& text) override;

 public slots:
  // The window's cancel command (Escape, the close box, the hidden exit button).
  void reject() override;
  void showAbout();

 protected:
  void showEvent(QShowEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  enum ResultColumn {
    ResultFile,
    ResultState,
    ResultWritten,
    ResultDropped,
    ResultReport,
    ResultColumnCount
  };

  void buildControls();
  QGroupBox* buildGenerateGroup();
  QGroupBox* buildMs2Group();
  QGroupBox* buildCustomGroup();
  QGroupBox* buildAdditionalGroup();
  QLayout* buildRunButtons();
  QGroupBox* buildMessagesGroup();
  QWidget* buildRunPanel();
  void fitField(int id, const char* widest);
  QPushButton* makeButton(int id, const char* text);
  QCheckBox* makeBox(int id, const char* text);
  QLineEdit* makeEdit(int id, int width = 0);
  QLabel* makeLabel(const char* text, QWidget* buddy = nullptr);
  void connectHandlers();
  void addAboutEntry();
  void registerControl(QWidget* widget, int id);
  QWidget* control(int id) const;
  QCheckBox* checkBox(int id) const;
  QLineEdit* lineEdit(int id) const;
  void setOutputFlag(int id, std::int32_t ConversionSettings::*flag, std::int32_t value);
  bool readField(int id);
  void showField(int id);
  void focusFailedField();

  void onCheckBoxClicked(int id, bool checked);
  void onCustomFileClicked(bool checked);
  void onFormatSelected(int index);
  void onSelectFiles();
  void onClear();
  void onDestination();
  void onExecute();
  void onCancel();
  void onFilesDropped(const QStringList& paths);
  void onRemoveEntry(QListWidgetItem* entry);
  void onOpenFolder();
  RunOutcome convertBatch();
  void showSummary(std::size_t batchSize);
  void addResultRow(const FileOutcome& file);
  void addNotStartedRows(const RunOutcome& outcome);
  void addBatchPageRow();
  QLabel* reportLink(const QString& report);
  void showBatchResult(const RunOutcome& outcome);
  void openLocal(const QString& path);
  void warn(const std::string& text);
  QMargins frameMargins() const;

  ConversionSettings settings_;
  std::unique_ptr<DialogPrompts> prompts_;
  RunOutcome lastOutcome_;
  bool running_ = false;
  bool endAfterRun_ = false;
  bool batchRunning_ = false;  // inside runBatch: a file's failure goes to the table, not a message box
  QElapsedTimer fileClock_;    // since the current file began
  // A field that failed to read while disabled gets the focus once enabled again.
  QPointer<QLineEdit> failedField_;

  std::map<int, QWidget*> controls_;
  QWidget* content_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* runPanel_ = nullptr;  // below the scroll area, always shown whole
  QMargins fittedFrame_;  // the window frame the size was last fitted with
  FileListBox* fileList_ = nullptr;
  QComboBox* format_ = nullptr;
  QLineEdit* message_ = nullptr;
  QProgressBar* fileProgress_ = nullptr;
  QProgressBar* batchProgress_ = nullptr;
  // The last run's result, kept until the next run ends.
  QPlainTextEdit* summary_ = nullptr;
  QTableWidget* result_ = nullptr;  // a row per file, filled as each one ends
  QString resultFolder_;            // the folder the last run wrote into, absolute
  BatchPage batchPage_;             // the last run's page of all its reports, if it wrote one
  QPalette barPalette_;             // the batch bar's own colours, before a failure
};

}  // namespace quillon
