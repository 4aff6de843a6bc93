// The main dialog's controls and their places: the batch across the top and two
// columns of groups on a content widget that scrolls when the screen is small;
// below it, never scrolled away, the messages, the progress bars, the last
// run's summary and its table of files beside "Execute" and "Cancel".
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <tuple>

#include "app/dialog/dialog_bindings.h"
#include "app/dialog/file_list_box.h"
#include "app/dialog/main_dialog.h"

namespace quillon {

namespace {

constexpr int NarrowField = 52;

// The widest values the number fields are made to show whole.
constexpr const char* WidestMz = "1999.9999";
constexpr const char* WidestMass = "150.12345";
constexpr const char* WidestBinSize = "0.33333";

// The fields by the names an alert about them gives: their labels.
constexpr std::pair<int, const char*> FieldNames[] = {
    {IdBinSize, "Bin Size"},
    {IdFilterText, "Filter"},
    {IdMinPeaks, "Minimum Num of Peaks"},
    {IdMinMH, "Minimum (M+H)"},
    {IdMaxMH, "Maximum (M+H)"},
    {IdCustomFilter, "Custom File Filter"},
    {IdMzMin, "m/z (from)"},
    {IdMzMax, "m/z (to)"},
    {IdRtMin, "Retention Time (from)"},
    {IdRtMax, "Retention Time (to)"},
    {IdMzPrecision, "Round MZ to (Decimal Places)"},
    {IdIntensityPrecision, "Round Abun. to (Decimal Places)"},
    {IdAverageWidth, "Average +/- (Scans)"},
    {IdCutoff, "Intensity Cutoff"},
};

// Width of a one-line field that shows `text` whole: what QLineEdit adds around
// its text (text and contents margins, 2 pixels a side, one for the cursor) and
// the style's frame.
int fieldWidthFor(const QLineEdit* field, const QString& text) {
  const QMargins inner = field->textMargins() + field->contentsMargins();
  const QSize contents(
      field->fontMetrics().horizontalAdvance(text) + 1 + 2 * 2 + inner.left() + inner.right(),
      field->fontMetrics().height());
  QStyleOptionFrame frame;
  frame.initFrom(field);
  frame.lineWidth =
      field->hasFrame() ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, field) : 0;
  frame.state |= QStyle::State_Sunken;
  return field->style()->sizeFromContents(QStyle::CT_LineEdit, &frame, contents, field).width();
}

// Push buttons mark the keyboard focus with a ring of their own: the style shows
// none on the default button (outlined at all times) nor on the flat one.
class FocusRingButton : public QPushButton {
 public:
  using QPushButton::QPushButton;

 protected:
  void paintEvent(QPaintEvent* event) override {
    QPushButton::paintEvent(event);
    if (!hasFocus() || !window()->testAttribute(Qt::WA_KeyboardFocusChange)) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
    painter.drawRoundedRect(QRectF(rect()).adjusted(3.5, 3.5, -3.5, -3.5), 2, 2);
  }
};

}  // namespace

void MainDialog::fitField(int id, const char* widest) {
  QLineEdit* field = lineEdit(id);
  field->setFixedWidth(std::max(field->minimumWidth(), fieldWidthFor(field, QString::fromLatin1(widest))));
}

void MainDialog::registerControl(QWidget* widget, int id) {
  widget->setObjectName(QStringLiteral("c%1").arg(id));
  controls_[id] = widget;
}

QPushButton* MainDialog::makeButton(int id, const char* text) {
  auto* b = new FocusRingButton(QString::fromLatin1(text), this);
  b->setAutoDefault(false);
  registerControl(b, id);
  return b;
}

QCheckBox* MainDialog::makeBox(int id, const char* text) {
  auto* c = new QCheckBox(QString::fromLatin1(text), this);
  registerControl(c, id);
  return c;
}

QLineEdit* MainDialog::makeEdit(int id, int width) {
  auto* e = new QLineEdit(this);
  if (width > 0) e->setFixedWidth(width);
  registerControl(e, id);
  return e;
}

QLabel* MainDialog::makeLabel(const char* text, QWidget* buddy) {
  auto* label = new QLabel(QString::fromLatin1(text), this);
  if (buddy != nullptr) label->setBuddy(buddy);
  return label;
}

void MainDialog::buildControls() {
  auto* top = new QHBoxLayout;
  top->addWidget(makeButton(IdSelectFiles, "Select &Files..."));
  top->addWidget(makeButton(IdClear, "Clear"));
  top->addStretch();
  makeButton(IdAbout, "About...")->setFlat(true);
  top->addWidget(control(IdAbout));
  fileList_ = new FileListBox(this);
  registerControl(fileList_, IdFileList);
  fileList_->setFixedHeight(96);
  auto* destination = new QHBoxLayout;
  destination->addWidget(makeButton(IdDestination, "Destination..."));
  destination->addWidget(makeEdit(IdDestinationField), 1);
  makeButton(IdExit, "Exit button")->hide();

  auto* left = new QVBoxLayout;
  left->addWidget(buildGenerateGroup());
  left->addWidget(buildMs2Group());
  left->addStretch();
  auto* right = new QVBoxLayout;
  right->addWidget(buildCustomGroup());
  right->addWidget(buildAdditionalGroup());
  auto* alsoWrite = new QHBoxLayout;
  alsoWrite->addWidget(makeBox(IdQcReport, "QC report"));
  alsoWrite->addWidget(makeBox(IdMzml, "mzML"));
  alsoWrite->addWidget(makeBox(IdMgf, "MGF"));
  alsoWrite->addStretch();
  right->addLayout(alsoWrite);
  right->addStretch();
  auto* columns = new QHBoxLayout;
  columns->addLayout(left);
  columns->addLayout(right);

  const QRegularExpression digits(QStringLiteral("[0-9]*"));
  for (int id : digitsOnlyFields()) lineEdit(id)->setValidator(new QRegularExpressionValidator(digits, this));

  // The fields as wide as the values they must show whole.
  for (int id : {IdMzMin, IdMzMax}) fitField(id, WidestMz);
  for (int id : {IdMinPeaks, IdMinMH, IdMaxMH}) fitField(id, WidestMass);  // one column of fields
  fitField(IdBinSize, WidestBinSize);
  // An alert names the field it is about: the field's accessible name.
  for (const auto& [id, name] : FieldNames) lineEdit(id)->setAccessibleName(QString::fromLatin1(name));

  // The controls keep their designed places on a content widget of fixed size;
  // the window shows it whole where the screen holds it and scrolls it where not.
  content_ = new QWidget(this);
  auto* outer = new QVBoxLayout(content_);
  outer->addLayout(top);
  outer->addWidget(fileList_);
  outer->addLayout(destination);
  outer->addLayout(columns);
  outer->setSizeConstraint(QLayout::SetFixedSize);
  content_->installEventFilter(this);
  scroll_ = new QScrollArea(this);
  scroll_->setObjectName(QStringLiteral("content"));
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setFocusPolicy(Qt::NoFocus);  // no tab stop of its own: it scrolls to the focused control
  scroll_->setWidget(content_);
  auto* window = new QVBoxLayout(this);
  window->setContentsMargins(0, 0, 0, 0);
  window->setSpacing(0);
  window->addWidget(scroll_, 1);
  window->addWidget(buildRunPanel());
}

// What a run needs in view: it takes the window's width and its own height,
// and the scroll area above gets the rest.
QWidget* MainDialog::buildRunPanel() {
  runPanel_ = new QWidget(this);
  runPanel_->setObjectName(QStringLiteral("runPanel"));
  runPanel_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  auto* panel = new QVBoxLayout(runPanel_);
  QMargins margins = panel->contentsMargins();
  margins.setTop(0);
  panel->setContentsMargins(margins);
  panel->addWidget(buildMessagesGroup());

  result_ = new QTableWidget(0, ResultColumnCount, this);
  registerControl(result_, IdResultTable);
  result_->setAccessibleName(QStringLiteral("Files of the last run"));
  result_->setHorizontalHeaderLabels({QStringLiteral("File"), QStringLiteral("State"),
                                      QStringLiteral("Written"), QStringLiteral("Dropped"),
                                      QStringLiteral("Report")});
  result_->verticalHeader()->hide();
  result_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  result_->setSelectionBehavior(QAbstractItemView::SelectRows);
  result_->setSelectionMode(QAbstractItemView::SingleSelection);
  result_->setWordWrap(true);
  result_->setTabKeyNavigation(false);
  result_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  result_->setFocusPolicy(Qt::NoFocus);  // a tab stop once it has rows: an empty table shows no focus
  QHeaderView* header = result_->horizontalHeader();
  header->setStretchLastSection(false);
  header->setSectionResizeMode(QHeaderView::Interactive);
  header->setSectionResizeMode(ResultState, QHeaderView::Stretch);
  const QFontMetrics metrics = result_->fontMetrics();
  for (int column : {ResultFile, ResultWritten, ResultDropped, ResultReport})
    header->resizeSection(column, header->sectionSizeHint(column));
  // The header and three rows, or as high as the buttons beside it: a batch of
  // three reads whole; a longer one scrolls.
  const int row = metrics.height() + 8;
  result_->verticalHeader()->setMinimumSectionSize(row);
  result_->verticalHeader()->setDefaultSectionSize(row);
  QLayout* buttons = buildRunButtons();
  result_->setFixedHeight(std::max(header->sizeHint().height() + 3 * row + 2 * result_->frameWidth(),
                                   buttons->sizeHint().height()));

  auto* below = new QHBoxLayout;
  below->addWidget(result_, 1);
  below->addLayout(buttons);
  panel->addLayout(below);
  return runPanel_;
}

QGroupBox* MainDialog::buildGenerateGroup() {
  auto* group = new QGroupBox(QStringLiteral("Generate Files"), this);
  auto* g = new QGridLayout(group);
  const std::pair<int, const char*> outputs[] = {{IdMs1, "MS1"}, {IdMs2, "MS2"}, {IdMs3, "MS3"},
                                                 {IdZs, "ZS"},   {IdUzs, "UZS"}, {IdSrm, "SRM"}};
  int cell = 0;
  for (const auto& [id, text] : outputs) {
    g->addWidget(makeBox(id, text), cell / 3, cell % 3);
    ++cell;
  }
  g->addWidget(makeBox(IdMsmat, "MSMAT"), 2, 0);
  auto* binSize = makeEdit(IdBinSize, NarrowField);
  auto* binRow = new QHBoxLayout;
  binRow->addWidget(makeLabel("Bin Size: ", binSize));
  binRow->addWidget(binSize);
  binRow->addStretch();
  g->addLayout(binRow, 2, 1, 1, 2);
  g->addWidget(makeBox(IdFilterEnabled, "Filter:"), 3, 0);
  g->addWidget(makeEdit(IdFilterText), 3, 1, 1, 2);
  return group;
}

QGroupBox* MainDialog::buildMs2Group() {
  auto* group = new QGroupBox(QStringLiteral("MS2 Filters"), this);
  auto* m = new QGridLayout(group);
  const std::pair<int, const char*> fields[] = {
      {IdMinPeaks, "Minimum Num of Peaks:"}, {IdMinMH, "Minimum (M+H):"}, {IdMaxMH, "Maximum (M+H):"}};
  int row = 0;
  for (const auto& [id, text] : fields) {
    auto* field = makeEdit(id, NarrowField);
    m->addWidget(makeLabel(text, field), row, 0);
    m->addWidget(field, row++, 1, Qt::AlignLeft);
  }
  const std::pair<int, const char*> boxes[] = {{IdChargeFromPrecursor, "Obtain Charge From Precursor Scan"},
                                               {IdPrecursorMonoMz, "Use Precursor Monoisotopic m/z"},
                                               {IdChargeAbove5, "Allow Charges Greater Than +5"},
                                               {IdChargeScreening, "Attempt Charge State Screening"},
                                               {IdCharge4, "Consider +4 Peptides"},
                                               {IdCharge5, "Consider +5 Peptides"}};
  for (const auto& [id, text] : boxes) m->addWidget(makeBox(id, text), row++, 0, 1, 2);
  return group;
}

QGroupBox* MainDialog::buildCustomGroup() {
  auto* group = new QGroupBox(QStringLiteral("Custom File"), this);
  auto* c = new QGridLayout(group);
  c->addWidget(makeBox(IdCustomEnabled, "Filter:"), 0, 0);
  c->addWidget(makeEdit(IdCustomFilter), 0, 1);
  format_ = new QComboBox(this);
  registerControl(format_, IdFormat);
  format_->setEditable(true);
  format_->setInsertPolicy(QComboBox::NoInsert);  // typed text counts for nothing
  format_->addItems({QStringLiteral("MS1"), QStringLiteral("MS2")});
  format_->model()->sort(0);
  c->addWidget(makeLabel("Format:", format_), 1, 0);
  c->addWidget(format_, 1, 1, Qt::AlignLeft);
  return group;
}

QGroupBox* MainDialog::buildAdditionalGroup() {
  auto* group = new QGroupBox(QStringLiteral("Additional Filters"), this);
  auto* a = new QGridLayout(group);
  const std::tuple<const char*, int, int> ranges[] = {{"m/z :", IdMzMin, IdMzMax},
                                                      {"Retention Time:", IdRtMin, IdRtMax}};
  int row = 0;
  for (const auto& [text, lowId, highId] : ranges) {
    auto* low = makeEdit(lowId, NarrowField);
    auto* high = makeEdit(highId, NarrowField);
    a->addWidget(makeLabel(text, low), row, 0);
    a->addWidget(low, row, 1);
    a->addWidget(makeLabel("to", high), row, 2, Qt::AlignCenter);
    a->addWidget(high, row++, 3);
  }
  a->addWidget(makeBox(IdBinary, "Binary Output"), row, 0);
  a->addWidget(makeBox(IdCompress, "Compress Data"), row++, 1, 1, 3);
  const std::tuple<int, const char*, int, const char*> boxedFields[] = {
      {IdRoundMz, "Round MZ to", IdMzPrecision, "Decimal Places"},
      {IdRoundIntensity, "Round Abun. to", IdIntensityPrecision, "Decimal Places"},
      {IdAverage, "Average +/-", IdAverageWidth, "Scans"}};
  for (const auto& [boxId, boxText, fieldId, suffix] : boxedFields) {
    a->addWidget(makeBox(boxId, boxText), row, 0);
    a->addWidget(makeEdit(fieldId, NarrowField), row, 1);
    a->addWidget(makeLabel(suffix), row++, 2, 1, 2);
  }
  auto* cutoff = makeEdit(IdCutoff, NarrowField);
  a->addWidget(makeLabel("Intensity Cutoff:", cutoff), row, 0);
  a->addWidget(cutoff, row, 1);
  return group;
}

QLayout* MainDialog::buildRunButtons() {
  auto* execute = makeButton(IdExecute, "&Execute");
  auto* cancel = makeButton(IdCancel, "&Cancel");
  execute->setDefault(true);
  auto* column = new QVBoxLayout;
  for (auto* b : {execute, cancel}) {
    b->setMinimumHeight(36);
    column->addWidget(b);
  }
  column->addStretch();
  column->addWidget(makeButton(IdOpenFolder, "Open folder"));
  return column;
}

QGroupBox* MainDialog::buildMessagesGroup() {
  auto* group = new QGroupBox(QStringLiteral("Messages"), this);
  auto* s = new QGridLayout(group);
  message_ = makeEdit(IdMessage);
  message_->setReadOnly(true);
  s->addWidget(message_, 0, 0, 1, 2);
  fileProgress_ = new QProgressBar(this);
  batchProgress_ = new QProgressBar(this);
  registerControl(fileProgress_, IdFileProgress);
  registerControl(batchProgress_, IdBatchProgress);
  s->addWidget(makeLabel("File Progress:", fileProgress_), 1, 0);
  s->addWidget(fileProgress_, 1, 1);
  s->addWidget(makeLabel("Batch Progress:", batchProgress_), 2, 0);
  s->addWidget(batchProgress_, 2, 1);
  // The last run's summary: two lines high, wrapped at words, scrolling when a
  // run had more to say (failures with their causes).
  summary_ = new QPlainTextEdit(this);
  summary_->setObjectName(QStringLiteral("runSummary"));
  summary_->setAccessibleName(QStringLiteral("Last run"));
  summary_->setReadOnly(true);
  // Readable by keyboard as well: the caret shows where the focus is.
  summary_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  summary_->setTabChangesFocus(true);
  summary_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  summary_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  // Lines may be of fractional height; the text needs a pixel more than it fills.
  const QMargins frame = summary_->contentsMargins();
  const double text =
      2 * QFontMetricsF(summary_->font()).lineSpacing() + 2 * summary_->document()->documentMargin();
  summary_->setFixedHeight(static_cast<int>(std::ceil(text)) + 1 + frame.top() + frame.bottom());
  s->addWidget(summary_, 3, 0, 1, 2);
  for (auto* bar : {fileProgress_, batchProgress_}) {
    bar->setTextVisible(true);
    bar->setFormat(QString());  // the texts are the dialog's own, numbers in no locale
    bar->setRange(0, 1);
    bar->setValue(0);
  }
  barPalette_ = batchProgress_->palette();
  return group;
}

}  // namespace quillon
