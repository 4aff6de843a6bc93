// The main dialog's controls and their places: the batch across the top, two
// columns of groups, then the messages and the progress bars.
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "app/dialog/dialog_bindings.h"
#include "app/dialog/file_list_box.h"
#include "app/dialog/main_dialog.h"

namespace quillon {

namespace {

constexpr int NarrowField = 52;

QLabel* labelFor(QWidget* field, const char* text, QWidget* parent) {
  auto* label = new QLabel(QString::fromLatin1(text), parent);
  label->setBuddy(field);
  return label;
}

}  // namespace

void MainDialog::registerControl(QWidget* widget, int id) {
  widget->setObjectName(QStringLiteral("c%1").arg(id));
  controls_[id] = widget;
}

void MainDialog::buildControls() {
  auto button = [this](int id, const char* text) {
    auto* b = new QPushButton(QString::fromLatin1(text), this);
    b->setAutoDefault(false);
    registerControl(b, id);
    return b;
  };
  auto box = [this](int id, const char* text) {
    auto* c = new QCheckBox(QString::fromLatin1(text), this);
    registerControl(c, id);
    return c;
  };
  auto edit = [this](int id, int width = 0) {
    auto* e = new QLineEdit(this);
    if (width > 0) e->setFixedWidth(width);
    registerControl(e, id);
    return e;
  };
  const QRegularExpression digits(QStringLiteral("[0-9]*"));

  // The batch and the output folder, across the full width.
  auto* top = new QHBoxLayout;
  top->addWidget(button(IdSelectFiles, "Select Files..."));
  top->addWidget(button(IdClear, "Clear"));
  top->addStretch();
  auto* about = button(IdAbout, "About...");
  about->setFlat(true);
  top->addWidget(about);
  fileList_ = new FileListBox(this);
  registerControl(fileList_, IdFileList);
  fileList_->setFixedHeight(96);
  auto* destination = new QHBoxLayout;
  destination->addWidget(button(IdDestination, "Destination..."));
  destination->addWidget(edit(IdDestinationField), 1);
  auto* exitButton = button(IdExit, "Exit button");
  exitButton->hide();

  // "Generate Files"
  auto* generate = new QGroupBox(QStringLiteral("Generate Files"), this);
  auto* g = new QGridLayout(generate);
  g->addWidget(box(IdMs1, "MS1"), 0, 0);
  g->addWidget(box(IdMs2, "MS2"), 0, 1);
  g->addWidget(box(IdMs3, "MS3"), 0, 2);
  g->addWidget(box(IdZs, "ZS"), 1, 0);
  g->addWidget(box(IdUzs, "UZS"), 1, 1);
  g->addWidget(box(IdSrm, "SRM"), 1, 2);
  g->addWidget(box(IdMsmat, "MSMAT"), 2, 0);
  auto* binSize = edit(IdBinSize, NarrowField);
  auto* binRow = new QHBoxLayout;
  binRow->addWidget(labelFor(binSize, "Bin Size: ", this));
  binRow->addWidget(binSize);
  binRow->addStretch();
  g->addLayout(binRow, 2, 1, 1, 2);
  g->addWidget(box(IdFilterEnabled, "Filter:"), 3, 0);
  g->addWidget(edit(IdFilterText), 3, 1, 1, 2);

  // "MS2 Filters"
  auto* ms2 = new QGroupBox(QStringLiteral("MS2 Filters"), this);
  auto* m = new QGridLayout(ms2);
  const std::pair<int, const char*> ms2Fields[] = {
      {IdMinPeaks, "Minimum Num of Peaks:"}, {IdMinMH, "Minimum (M+H):"}, {IdMaxMH, "Maximum (M+H):"}};
  int row = 0;
  for (const auto& [id, text] : ms2Fields) {
    auto* field = edit(id, NarrowField);
    m->addWidget(labelFor(field, text, this), row, 0);
    m->addWidget(field, row++, 1, Qt::AlignLeft);
  }
  const std::pair<int, const char*> ms2Boxes[] = {
      {IdChargeFromPrecursor, "Obtain Charge From Precursor Scan"}, {IdPrecursorMonoMz, "Use Precursor Monoisotopic m/z"},
      {IdChargeAbove5, "Allow Charges Greater Than +5"}, {IdChargeScreening, "Attempt Charge State Screening"},
      {IdCharge4, "Consider +4 Peptides"}, {IdCharge5, "Consider +5 Peptides"}};
  for (const auto& [id, text] : ms2Boxes) m->addWidget(box(id, text), row++, 0, 1, 2);

  // "Custom File"
  auto* custom = new QGroupBox(QStringLiteral("Custom File"), this);
  auto* c = new QGridLayout(custom);
  c->addWidget(box(IdCustomEnabled, "Filter:"), 0, 0);
  c->addWidget(edit(IdCustomFilter), 0, 1);
  format_ = new QComboBox(this);
  registerControl(format_, IdFormat);
  format_->setEditable(true);
  format_->setInsertPolicy(QComboBox::NoInsert);
  format_->addItems({QStringLiteral("MS1"), QStringLiteral("MS2")});
  format_->model()->sort(0);
  c->addWidget(labelFor(format_, "Format:", this), 1, 0);
  c->addWidget(format_, 1, 1, Qt::AlignLeft);

  // "Additional Filters"
  auto* additional = new QGroupBox(QStringLiteral("Additional Filters"), this);
  auto* a = new QGridLayout(additional);
  auto rangeRow = [&](int r, const char* text, int lowId, int highId) {
    auto* low = edit(lowId, NarrowField);
    auto* high = edit(highId, NarrowField);
    a->addWidget(labelFor(low, text, this), r, 0);
    a->addWidget(low, r, 1);
    a->addWidget(labelFor(high, "to", this), r, 2, Qt::AlignCenter);
    a->addWidget(high, r, 3);
  };
  rangeRow(0, "m/z :", IdMzMin, IdMzMax);
  rangeRow(1, "Retention Time:", IdRtMin, IdRtMax);
  a->addWidget(box(IdBinary, "Binary Output"), 2, 0);
  a->addWidget(box(IdCompress, "Compress Data"), 2, 1, 1, 3);
  auto suffixRow = [&](int r, int boxId, const char* boxText, int fieldId, const char* suffix) {
    a->addWidget(box(boxId, boxText), r, 0);
    a->addWidget(edit(fieldId, NarrowField), r, 1);
    a->addWidget(new QLabel(QString::fromLatin1(suffix), this), r, 2, 1, 2);
  };
  suffixRow(3, IdRoundMz, "Round MZ to", IdMzPrecision, "Decimal Places");
  suffixRow(4, IdRoundIntensity, "Round Abun. to", IdIntensityPrecision, "Decimal Places");
  suffixRow(5, IdAverage, "Average +/-", IdAverageWidth, "Scans");
  auto* cutoff = edit(IdCutoff, NarrowField);
  a->addWidget(labelFor(cutoff, "Intensity Cutoff:", this), 6, 0);
  a->addWidget(cutoff, 6, 1);

  auto* execute = button(IdExecute, "Execute");
  auto* cancel = button(IdCancel, "Cancel");
  execute->setDefault(true);
  for (auto* b : {execute, cancel}) b->setMinimumHeight(36);
  auto* runButtons = new QHBoxLayout;
  runButtons->addWidget(execute);
  runButtons->addWidget(cancel);

  auto* left = new QVBoxLayout;
  left->addWidget(generate);
  left->addWidget(ms2);
  left->addStretch();
  auto* right = new QVBoxLayout;
  right->addWidget(custom);
  right->addWidget(additional);
  right->addStretch();
  right->addLayout(runButtons);
  auto* columns = new QHBoxLayout;
  columns->addLayout(left);
  columns->addLayout(right);

  // "Messages"
  auto* messages = new QGroupBox(QStringLiteral("Messages"), this);
  auto* s = new QGridLayout(messages);
  message_ = edit(IdMessage);
  message_->setReadOnly(true);
  fileProgress_ = new QProgressBar(this);
  batchProgress_ = new QProgressBar(this);
  registerControl(fileProgress_, IdFileProgress);
  registerControl(batchProgress_, IdBatchProgress);
  s->addWidget(message_, 0, 0, 1, 2);
  s->addWidget(labelFor(fileProgress_, "File Progress:", this), 1, 0);
  s->addWidget(fileProgress_, 1, 1);
  s->addWidget(labelFor(batchProgress_, "Batch Progress:", this), 2, 0);
  s->addWidget(batchProgress_, 2, 1);
  for (auto* bar : {fileProgress_, batchProgress_}) {
    bar->setTextVisible(false);
    bar->setRange(0, 1);
    bar->setValue(0);
  }

  for (int id : digitsOnlyFields()) lineEdit(id)->setValidator(new QRegularExpressionValidator(digits, this));

  auto* outer = new QVBoxLayout(this);
  outer->addLayout(top);
  outer->addWidget(fileList_);
  outer->addLayout(destination);
  outer->addLayout(columns);
  outer->addWidget(messages);
  outer->setSizeConstraint(QLayout::SetFixedSize);
}

}  // namespace quillon
