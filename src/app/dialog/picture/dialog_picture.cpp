// Pictures the main dialog for the documentation: as it starts, or after it
// converted the given files into MS1 and MS2 files beside them (with their
// quality-control reports after --report). A file that fails stays in the
// picture's table; only a run that converted nothing fails the program.
// Usage: quillon_dialog_picture OUT.png [--report] [FILE...]
#include <QAbstractButton>
#include <QApplication>
#include <algorithm>
#include <clocale>
#include <cstdio>

#include "app/dialog/dialog_bindings.h"
#include "app/dialog/main_dialog.h"

namespace {

// Answers "Select Files..." with the files of the command line.
class GivenFiles final : public quillon::DialogPrompts {
 public:
  explicit GivenFiles(QStringList files) : files_(std::move(files)) {}
  QStringList selectFiles(QWidget*) override { return files_; }
  std::optional<QString> pickDirectory(QWidget*) override { return std::nullopt; }
  void warn(QWidget*, const QString& text) override { std::fprintf(stderr, "%s\n", qPrintable(text)); }
  void openUrl(const QUrl&) override {}

 private:
  QStringList files_;
};

void click(quillon::MainDialog& dialog, int id) {
  dialog.findChild<QAbstractButton*>(QStringLiteral("c%1").arg(id))->click();
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  const QStringList args = QApplication::arguments();
  if (args.size() < 2) {
    std::fprintf(stderr, "usage: quillon_dialog_picture OUT.png [--report] [FILE...]\n");
    return 2;
  }
  QStringList files = args.mid(2);
  const bool report = !files.isEmpty() && files.front() == QStringLiteral("--report");
  if (report) files.removeFirst();
  quillon::MainDialog dialog(quillon::ConversionSettings{}, std::make_unique<GivenFiles>(files));
  dialog.show();
  QApplication::processEvents();
  if (!files.isEmpty()) {
    using namespace quillon;
    for (int id : {IdSelectFiles, IdMs1, IdMs2}) click(dialog, id);
    if (report) click(dialog, IdQcReport);
    click(dialog, IdExecute);
    QApplication::processEvents();
    const auto& done = dialog.lastOutcome().files;
    if (std::none_of(done.begin(), done.end(), [](const auto& file) { return file.converted; })) return 1;
  }
  return dialog.grab().save(args[1]) ? 0 : 1;
}
