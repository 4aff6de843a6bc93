// The main dialog's start-up, handlers and run status operations.
#include "app/dialog/main_dialog.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QStyle>
#include <QTableWidget>
#include <QWindow>
#include <algorithm>
#include <exception>

#include "app/dialog/about_box.h"
#include "app/dialog/dialog_bindings.h"
#include "app/dialog/file_list_box.h"
#include "app/dialog/readable_palette.h"
#include "app/dialog/screen_fit.h"
#include "app/output_folder.h"
#include "app/run_summary.h"
#include "base/file_name.h"

namespace quillon {

namespace {

std::string toPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

// The folder of a path: everything up to and including its last "/".
QString folderOf(const QString& path) { return path.left(path.lastIndexOf(QLatin1Char('/')) + 1); }

// A Destination text as a folder: an empty one is the working folder.
QString absoluteFolder(const QString& folder) {
  return QDir::cleanPath(QDir::current().absoluteFilePath(folder.isEmpty() ? QStringLiteral(".") : folder));
}

// Disabled labels stay readable against the window: at least 3:1.
constexpr double MinimumDisabledContrast = 3.0;

// Progress bars with an empty range show Qt's busy animation; an empty range is
// shown as an empty bar instead.
void setProgress(QProgressBar* bar, int position, int total) {
  const int maximum = std::max(total, 1);
  bar->setRange(0, maximum);
  bar->setValue(std::clamp(position, 0, maximum));
}

}  // namespace

MainDialog::MainDialog(ConversionSettings settings, std::unique_ptr<DialogPrompts> prompts, QWidget* parent)
    : QDialog(parent), RunStatus(DialogStopFlag::stop), settings_(std::move(settings)), prompts_(std::move(prompts)) {
  setWindowTitle(QStringLiteral("Quillon"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  setPalette(withReadableDisabledText(palette(), MinimumDisabledContrast));
  buildControls();
  connectHandlers();

  // Initialisation in its fixed order: settings, About entry, icon, idle message,
  // "Format:" item (each run makes its own reader). Selecting the item is no user choice: no handler runs.
  showSettings();
  addAboutEntry();
  setWindowIcon(programIcon());
  message_->setText(QString::fromLatin1(IdleMessage));
  format_->setCurrentIndex(settings_.customFileFormat);
  updateEnabledState();
  fitToScreen();
}

// Linux window managers offer no system menu to extend: the entry sits in the
// dialog's context menu, beside the "About..." button.
void MainDialog::addAboutEntry() {
  auto* about = new QAction(QStringLiteral("&About Quillon..."), this);
  about->setObjectName(QStringLiteral("aboutAction"));
  connect(about, &QAction::triggered, this, &MainDialog::showAbout);
  addAction(about);
  setContextMenuPolicy(Qt::ActionsContextMenu);
}

MainDialog::~MainDialog() = default;

int MainDialog::horizontalExtent() const { return fileList_->horizontalExtent(); }

QWidget* MainDialog::control(int id) const {
  auto it = controls_.find(id);
  return it == controls_.end() ? nullptr : it->second;
}
QCheckBox* MainDialog::checkBox(int id) const { return qobject_cast<QCheckBox*>(control(id)); }
QLineEdit* MainDialog::lineEdit(int id) const { return qobject_cast<QLineEdit*>(control(id)); }

void MainDialog::connectHandlers() {
  for (const FieldBinding& b : exchangeOrder()) {
    if (b.kind != FieldBinding::Flag) continue;
    const int id = b.id;
    connect(checkBox(id), &QCheckBox::clicked, this,
            [this, id](bool checked) { onCheckBoxClicked(id, checked); });
  }
  connect(checkBox(IdCustomEnabled), &QCheckBox::clicked, this, &MainDialog::onCustomFileClicked);
  connect(format_, &QComboBox::activated, this, &MainDialog::onFormatSelected);
  auto onClick = [this](int id, void (MainDialog::*handler)()) {
    connect(qobject_cast<QPushButton*>(control(id)), &QPushButton::clicked, this, handler);
  };
  onClick(IdSelectFiles, &MainDialog::onSelectFiles);
  onClick(IdClear, &MainDialog::onClear);
  onClick(IdDestination, &MainDialog::onDestination);
  onClick(IdExecute, &MainDialog::onExecute);
  onClick(IdCancel, &MainDialog::onCancel);
  onClick(IdAbout, &MainDialog::showAbout);
  onClick(IdOpenFolder, &MainDialog::onOpenFolder);
  connect(qobject_cast<QPushButton*>(control(IdExit)), &QPushButton::clicked, this, &MainDialog::reject);
  connect(fileList_, &FileListBox::filesDropped, this, &MainDialog::onFilesDropped);
  connect(fileList_, &FileListBox::removeRequested, this, &MainDialog::onRemoveEntry);
}

// ---- fitting the screen ----

// The window manager's frame around the window; before it is known, room for a
// title bar and a thin border.
QMargins MainDialog::frameMargins() const {
  const QRect inner = geometry();
  const QRect outer = frameGeometry();
  const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                       outer.bottom() - inner.bottom());
  if (isVisible() && !frame.isNull()) return frame;
  const int border = 4;
  return {border, 2 * fontMetrics().height() + 2 * border, border, border};
}

// The run panel keeps its height whatever the screen: the scroll area above it
// gets what is left, and scrolls when that is less than the content.
void MainDialog::fitToScreen() {
  const QScreen* shownOn = screen();
  if (shownOn == nullptr || content_ == nullptr || runPanel_ == nullptr) return;
  const QRect available = shownOn->availableGeometry();
  fittedFrame_ = frameMargins();
  content_->layout()->activate();
  runPanel_->layout()->activate();
  const QSize room = available.size().shrunkBy(fittedFrame_);
  const int panel = runPanel_->sizeHint().height();
  const int scrollBar = scroll_->verticalScrollBar()->sizeHint().width();
  const QSize above =
      fitWithin(content_->size(), QSize(room.width(), std::max(room.height() - panel, 0)), scrollBar);
  const int width = std::max(above.width(), std::min(runPanel_->minimumSizeHint().width(), room.width()));
  const QSize fitted(width, above.height() + panel);
  if (fitted != minimumSize() || fitted != maximumSize()) setFixedSize(fitted);
  if (!isVisible()) return;
  const QRect frame = frameGeometry();
  const QPoint onScreen = keepOnScreen(frame, available);
  if (onScreen != frame.topLeft()) move(onScreen);
}

void MainDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (QWindow* window = windowHandle()) {
    connect(window, &QWindow::screenChanged, this, &MainDialog::fitToScreen, Qt::UniqueConnection);
  }
  fitToScreen();
}

// The window manager tells the frame's size only once the window is shown.
void MainDialog::moveEvent(QMoveEvent* event) {
  QDialog::moveEvent(event);
  if (isVisible() && frameMargins() != fittedFrame_) fitToScreen();
}

// The content's size follows its layout (fonts, style): the window follows it.
bool MainDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == content_ && event->type() == QEvent::Resize) fitToScreen();
  return QDialog::eventFilter(watched, event);
}

// ---- handlers ----

void MainDialog::onCheckBoxClicked(int id, bool checked) {
  settings_.*(bindingOf(id)->integer) = checked ? 1 : 0;
  updateEnabledState();
}

void MainDialog::setOutputFlag(int id, std::int32_t ConversionSettings::*flag, std::int32_t value) {
  settings_.*flag = value;
  checkBox(id)->setChecked(value != 0);
}

void MainDialog::onCustomFileClicked(bool checked) {
  settings_.customFileEnabled = checked ? 1 : 0;
  if (checked) {
    setOutputFlag(IdMs3, &ConversionSettings::outputMs3, 0);
    setOutputFlag(IdSrm, &ConversionSettings::outputSrm, 0);
    setOutputFlag(IdZs, &ConversionSettings::outputZs, 0);
    setOutputFlag(IdUzs, &ConversionSettings::outputUzs, 0);
    setOutputFlag(IdMsmat, &ConversionSettings::outputMsmat, 0);
    onFormatSelected(format_->currentIndex());
    return;
  }
  updateEnabledState();
}

void MainDialog::onFormatSelected(int index) {
  settings_.customFileFormat = index;
  if (index == 0 || index == 1) {
    setOutputFlag(IdMs1, &ConversionSettings::outputMs1, index == 0 ? 1 : 0);
    setOutputFlag(IdMs2, &ConversionSettings::outputMs2, index == 1 ? 1 : 0);
  }
  updateEnabledState();
}

void MainDialog::onSelectFiles() {
  const QStringList paths = prompts_->selectFiles(this);
  if (paths.isEmpty()) return;
  onClear();
  lineEdit(IdDestinationField)->setText(folderOf(paths.front()));
  for (const QString& path : paths) {
    if (path.isEmpty()) continue;
    fileList_->addPath(path);
    settings_.rawFiles.push_back(toPath(path));
  }
  updateEnabledState();
}

// Files dropped from a file manager join the batch; a file already in it is not
// added twice. An empty output folder becomes the folder of the first one.
void MainDialog::onFilesDropped(const QStringList& paths) {
  if (running_) return;
  QLineEdit* destination = lineEdit(IdDestinationField);
  for (const QString& path : paths) {
    const std::string file = toPath(path);
    if (std::find(settings_.rawFiles.begin(), settings_.rawFiles.end(), file) != settings_.rawFiles.end())
      continue;
    if (destination->text().isEmpty()) destination->setText(folderOf(path));
    fileList_->addPath(path);
    settings_.rawFiles.push_back(file);
  }
  updateEnabledState();
}

void MainDialog::onRemoveEntry(QListWidgetItem* entry) {
  if (running_ || entry == nullptr) return;
  const auto found = std::find(settings_.rawFiles.begin(), settings_.rawFiles.end(), toPath(entry->text()));
  if (found != settings_.rawFiles.end()) settings_.rawFiles.erase(found);
  delete fileList_->takeItem(fileList_->row(entry));
  updateEnabledState();
}

void MainDialog::onClear() {
  settings_.rawFiles.clear();
  fileList_->clear();
  updateEnabledState();
}

void MainDialog::onDestination() {
  const std::optional<QString> folder = prompts_->pickDirectory(this);
  if (!folder) return;
  QString path = *folder;
  while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
  lineEdit(IdDestinationField)->setText(path);
}

void MainDialog::onExecute() {
  if (running_) return;
  running_ = true;
  summary_->clear();
  summary_->setToolTip({});
  result_->setRowCount(0);
  result_->setFocusPolicy(Qt::NoFocus);
  batchPage_ = {};
  batchProgress_->setPalette(barPalette_);
  batchProgress_->setFormat(QString());
  fileProgress_->setFormat(QString());
  const std::size_t batchSize = settings_.rawFiles.size();
  try {
    lastOutcome_ = convertBatch();
    settings_.binSize = lastOutcome_.binSize;  // the next run starts from the bin size last applied
    showSummary(batchSize);
  } catch (const std::exception& e) {
    // The run reports its own failures; anything escaping it still must not
    // leave the dialog disabled.
    warn(e.what());
    summary_->setPlainText(QStringLiteral("The run ended on an error: ") + QString::fromStdString(e.what()));
    showMessage(IdleMessage);
    updateEnabledState();
  }
  running_ = false;
  if (endAfterRun_) {
    endAfterRun_ = false;
    QDialog::reject();
  }
}

namespace {

// The files the batch bar counts as done: all of them, unless a stop or a
// setting ended the batch at one.
int filesDone(const RunOutcome& outcome, std::size_t fileCount) {
  for (std::size_t i = 0; i < outcome.files.size(); ++i) {
    const FileEnd end = outcome.files[i].end;
    if (end == FileEnd::Stopped || end == FileEnd::EndsBatch) return static_cast<int>(i);
  }
  if (!outcome.refused.empty()) return 0;
  return static_cast<int>(outcome.stopped ? outcome.files.size() : fileCount);
}

}  // namespace

// The fields read into the settings, the batch converted with the controls
// disabled, the idle state again.
RunOutcome MainDialog::convertBatch() {
  stop.store(false);
  enterRunningState();
  RunOutcome outcome;
  if (!exchangeSettings()) {
    outcome.refused = "a field holds a value it does not take (see its message)";  // the field said why
    outcome.failed = true;
    outcome.binSize = settings_.binSize;
  } else {
    // The files in the order the list shows them.
    settings_.rawFiles.clear();
    for (int row = 0; row < fileList_->count(); ++row)
      settings_.rawFiles.push_back(toPath(fileList_->item(row)->text()));
    settings_.outputDirectory = destinationText();
    if (std::string problem = makeOutputFolder(settings_.outputDirectory); !problem.empty()) {
      warn("Destination: " + problem);
      outcome.refused = std::move(problem);
      outcome.failed = true;
      outcome.binSize = settings_.binSize;
    } else {
      batchRunning_ = true;
      struct EndOfBatch {
        bool& running;
        ~EndOfBatch() { running = false; }
      } endOfBatch{batchRunning_};
      outcome = runBatch(settings_, 1, stop, *this);
      if (!outcome.refused.empty()) warn(outcome.refused);
      batchPage_ = writeRunBatchPage(settings_, outcome);  // as the command line writes it
    }
  }
  const int fileCount = static_cast<int>(settings_.rawFiles.size());
  setBatchProgress(filesDone(outcome, settings_.rawFiles.size()), fileCount);
  showMessage(IdleMessage);
  updateEnabledState();
  return outcome;
}

// The whole run in a few sentences, the table a row per file; the tooltip holds
// the terminal's per-file summary.
void MainDialog::showSummary(std::size_t batchSize) {
  summary_->setPlainText(
      QString::fromStdString(summaryLine(lastOutcome_, settings_, batchSize, destinationText())));
  QStringList lines;
  if (!lastOutcome_.files.empty())
    for (const std::string& line : summaryLines(lastOutcome_, settings_))
      lines << QString::fromStdString(line);
  summary_->setToolTip(lines.join(QLatin1Char('\n')));
  addNotStartedRows(lastOutcome_);
  addBatchPageRow();
  showBatchResult(lastOutcome_);
  // The table shows its first rows, and the first failure among them with its
  // cause wrapped over the columns it spans (the view measures one column only).
  for (int row = 0; row < result_->rowCount(); ++row) {
    const int span = result_->columnSpan(row, ResultState);
    const QTableWidgetItem* state = result_->item(row, ResultState);
    if (span < 2 || state == nullptr) continue;
    int width = -16;  // the cell's margins and focus frame, with room to spare
    for (int column = ResultState; column < ResultState + span; ++column)
      width += result_->columnWidth(column);
    const QRect text = result_->fontMetrics().boundingRect(QRect(0, 0, std::max(width, 1), 0),
                                                           Qt::TextWordWrap, state->text());
    result_->setRowHeight(row, std::max(result_->rowHeight(row), text.height() + 8));
  }
  result_->scrollToTop();
  for (std::size_t i = 0; i < lastOutcome_.files.size(); ++i) {
    const FileOutcome& file = lastOutcome_.files[i];
    if (file.converted || file.stopped) continue;
    result_->scrollToItem(result_->item(static_cast<int>(i), ResultState));
    break;
  }
  resultFolder_ = absoluteFolder(QString::fromStdString(destinationText()));
}

namespace {

QTableWidgetItem* cell(const std::string& text, const QString& tip = {}) {
  auto* item = new QTableWidgetItem(QString::fromStdString(text));
  item->setToolTip(tip.isEmpty() ? item->text() : tip);
  return item;
}

}  // namespace

// A file's row as it ends: a failure with its cause across the count columns.
void MainDialog::addResultRow(const FileOutcome& file) {
  const int row = result_->rowCount();
  result_->insertRow(row);
  const QString path = QString::fromStdString(file.rawFile);
  result_->setItem(row, ResultFile, cell(fileNameOf(path.toStdString()), path));
  RunOutcome alone;
  alone.files.push_back(file);
  QStringList detail;
  for (const std::string& line : summaryLines(alone, settings_))
    if (line != "Summary:") detail << QString::fromStdString(line).trimmed();
  auto* state = cell(fileStateText(file), detail.join(QLatin1Char('\n')));
  result_->setItem(row, ResultState, state);
  if (!file.converted && !file.stopped) {
    state->setForeground(QColor(0xb0, 0x00, 0x20));
    result_->setSpan(row, ResultState, 1, ResultReport - ResultState);
  } else {
    QStringList drops;
    for (int kind = 0; kind < OutputKindCount; ++kind)
      if (wanted(settings_, kind)) drops << QString::fromStdString(kindSummary(file, kind, settings_));
    result_->setItem(row, ResultWritten, cell(writtenText(file, settings_)));
    result_->setItem(row, ResultDropped,
                     cell(std::to_string(droppedCount(file, settings_)), drops.join('\n')));
  }
  if (!file.reportFile.empty())
    result_->setCellWidget(row, ResultReport, reportLink(QString::fromStdString(file.reportFile)));
  // The columns grow to their contents, the name and counts to a third of the
  // table at most (the tooltips hold them whole); the state takes the rest.
  for (int column : {ResultFile, ResultWritten, ResultDropped, ResultReport}) {
    const int before = result_->columnWidth(column);
    result_->resizeColumnToContents(column);
    int width = std::max(before, result_->columnWidth(column));
    if (column == ResultFile || column == ResultWritten)
      width = std::min(width, result_->viewport()->width() / 3);
    result_->setColumnWidth(column, width);
  }
  result_->resizeRowToContents(row);
  result_->scrollToItem(state);
  result_->setFocusPolicy(Qt::StrongFocus);
  if (row == 0) result_->setCurrentCell(0, ResultFile, QItemSelectionModel::NoUpdate);
}

// A link that hands the report to the desktop's browser.
QLabel* MainDialog::reportLink(const QString& report) {
  auto* link = new QLabel(QStringLiteral("<a href=\"%1\">report</a>")
                              .arg(QUrl::fromLocalFile(report).toString(QUrl::FullyEncoded)));
  link->setObjectName(QStringLiteral("reportLink"));
  link->setToolTip(report);
  link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  connect(link, &QLabel::linkActivated, this, [this](const QString& url) { prompts_->openUrl(QUrl(url)); });
  return link;
}

// The page of all the batch's reports, below the files.
void MainDialog::addBatchPageRow() {
  if (batchPage_.file.empty() && batchPage_.problem.empty()) return;
  const int row = result_->rowCount();
  result_->insertRow(row);
  result_->setItem(row, ResultFile, cell("the batch"));
  if (!batchPage_.problem.empty()) {
    auto* state = cell("FAILED: batch report not written: " + batchPage_.problem);
    state->setForeground(QColor(0xb0, 0x00, 0x20));
    result_->setItem(row, ResultState, state);
    result_->setSpan(row, ResultState, 1, ResultReport - ResultState);
    return;
  }
  result_->setItem(row, ResultState,
                   cell("one page for the whole batch", QString::fromStdString(batchPage_.file)));
  result_->setSpan(row, ResultState, 1, ResultReport - ResultState);
  result_->setCellWidget(row, ResultReport, reportLink(QString::fromStdString(batchPage_.file)));
}

// The files a stop or a batch-ending setting left: named, so that the table
// holds the whole batch.
void MainDialog::addNotStartedRows(const RunOutcome& outcome) {
  if (!outcome.refused.empty()) return;
  for (std::size_t i = outcome.files.size(); i < settings_.rawFiles.size(); ++i) {
    const int row = result_->rowCount();
    result_->insertRow(row);
    const QString path = QString::fromStdString(settings_.rawFiles[i]);
    result_->setItem(row, ResultFile, cell(fileNameOf(path.toStdString()), path));
    result_->setItem(row, ResultState, cell("not started"));
  }
}

// The batch bar ends full, in red with the count of failures when any file failed.
void MainDialog::showBatchResult(const RunOutcome& outcome) {
  batchProgress_->setFormat(QString::fromStdString(batchResultText(outcome, settings_.rawFiles.size())));
  QPalette palette = barPalette_;
  if (anyFailure(outcome)) {
    palette.setColor(QPalette::Highlight, QColor(0xc0, 0x1c, 0x28));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Text, QColor(0xb0, 0x00, 0x20));
  }
  batchProgress_->setPalette(palette);
}

// The folder the last run wrote into; before any run, the Destination's.
void MainDialog::onOpenFolder() {
  QString folder = resultFolder_;
  if (folder.isEmpty()) folder = absoluteFolder(QString::fromStdString(destinationText()));
  prompts_->openUrl(QUrl::fromLocalFile(folder));
}

void MainDialog::warn(const std::string& text) { prompts_->warn(this, QString::fromStdString(text)); }

void MainDialog::onCancel() { stop.store(true); }

void MainDialog::reject() {
  stop.store(true);
  if (running_) {
    endAfterRun_ = true;  // the dialog ends once the run has returned
    return;
  }
  QDialog::reject();
}

void MainDialog::showAbout() {
  AboutBox box(this);
  box.exec();
}

// ---- run status ----

void MainDialog::enterRunningState() {
  fileList_->setChangeable(false);
  for (const EnableRule& rule : enableRules())
    for (int id : rule.ids) control(id)->setEnabled(false);
}

void MainDialog::updateEnabledState() {
  fileList_->setChangeable(true);
  for (const EnableRule& rule : enableRules()) {
    const bool on = rule.enabled(settings_);
    for (int id : rule.ids) control(id)->setEnabled(on);
  }
  focusFailedField();
}

// Focuses the field that failed to read, with all its text selected. A run reads
// the fields while they are disabled, so the focus follows when it ends.
void MainDialog::focusFailedField() {
  if (failedField_ == nullptr || !failedField_->isEnabled()) return;
  failedField_->setFocus();
  failedField_->selectAll();
  failedField_ = nullptr;
}

std::string MainDialog::destinationText() { return toPath(lineEdit(IdDestinationField)->text()); }

void MainDialog::setBatchProgress(int filesDone, int fileCount) {
  setProgress(batchProgress_, filesDone, fileCount);
}

void MainDialog::setFileProgress(int position, int total, const std::string& label, const KeptCounts&) {
  setProgress(fileProgress_, position, total);
  const double seconds = fileClock_.isValid() ? static_cast<double>(fileClock_.elapsed()) / 1000.0 : 0.0;
  fileProgress_->setFormat(QString::fromStdString(fileProgressText(position, total, seconds)));
  if (position > 0)
    message_->setText(QStringLiteral("%1   Spectrum: %2 of %3")
                          .arg(QString::fromStdString(label))
                          .arg(position)
                          .arg(total));
  pumpMessages();
}

void MainDialog::showMessage(const std::string& text) {
  message_->setText(QString::fromStdString(text));
  if (running_) pumpMessages();
}

// A file's failure is shown in passing and kept in the table: the batch goes on
// without waiting for anyone. Outside a batch it is a message box.
void MainDialog::showAlert(const std::string& text) {
  if (!batchRunning_) {
    warn(text);
    return;
  }
  message_->setText(QString::fromStdString(text));
  pumpMessages();
}

void MainDialog::pumpMessages() { QCoreApplication::processEvents(); }

void MainDialog::showBinSize(const std::string& text) {
  lineEdit(IdBinSize)->setText(QString::fromStdString(text));
}

RunStatus& MainDialog::fileStarted(int, int index) {
  const int count = static_cast<int>(settings_.rawFiles.size());
  setBatchProgress(index, count);
  batchProgress_->setFormat(QStringLiteral("File %1 of %2").arg(index + 1).arg(count));
  fileClock_.start();
  return *this;
}

void MainDialog::fileEnded(int, int, const FileOutcome& outcome) {
  addResultRow(outcome);
  pumpMessages();
}

void MainDialog::batchNotice(const std::string& text) { showNotice(text); }

void MainDialog::endDialog() { reject(); }

// ---- exchange ----

void MainDialog::showSettings() {
  for (const FieldBinding& b : exchangeOrder()) showField(b.id);
}

bool MainDialog::exchangeSettings() {
  for (const FieldBinding& b : exchangeOrder())
    if (!readField(b.id)) return false;
  return true;
}

void MainDialog::showField(int id) {
  const FieldBinding& b = *bindingOf(id);
  switch (b.kind) {
    case FieldBinding::Flag:
      checkBox(id)->setChecked(settings_.*b.integer != 0);
      break;
    case FieldBinding::Integer:
      lineEdit(id)->setText(QString::number(settings_.*b.integer));
      break;
    case FieldBinding::Number:
      lineEdit(id)->setText(QString::fromStdString(showNumber(settings_.*b.number)));
      break;
    case FieldBinding::Text:
      lineEdit(id)->setText(QString::fromStdString(settings_.*b.text));
      break;
  }
}

// Reads one control into its setting; on failure warns, focuses and selects the
// field, and returns false.
bool MainDialog::readField(int id) {
  const FieldBinding& b = *bindingOf(id);
  if (b.kind == FieldBinding::Flag) {
    settings_.*b.integer = checkBox(id)->isChecked() ? 1 : 0;
    return true;
  }
  QLineEdit* field = lineEdit(id);
  const std::string text = field->text().toStdString();
  FieldRead read;
  if (b.kind == FieldBinding::Text) settings_.*b.text = text;
  if (b.kind == FieldBinding::Integer) read = readIntegerField(text, settings_.*b.integer, b.intRange);
  if (b.kind == FieldBinding::Number) read = readNumberField(text, settings_.*b.number, b.numberRange);
  if (read.ok) return true;
  warn(field->accessibleName().toStdString() + ": " + read.message);
  field->selectAll();
  failedField_ = field;
  focusFailedField();
  return false;
}

}  // namespace quillon
