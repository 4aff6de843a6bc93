// Qt's own file dialog, folder browser and message box.
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

#include "app/dialog/dialog_prompts.h"

namespace quillon {

// Filter groups are split by ";;", and the first group is the one offered at first.
QString spectrumFileFilters() {
  return QStringLiteral("Spectrum files (*.raw *.RAW *.mzML *.mzXML *.gz);;RAW Files (*.raw);;All files (*)");
}

// Cuts the last suffix only: a program file "tool.v2.exe" gives the caption "tool.v2". With no
// known path the application name stands in.
QString messageCaption() {
  const QString path = QCoreApplication::applicationFilePath();
  if (path.isEmpty()) return QCoreApplication::applicationName();
  return QFileInfo(path).completeBaseName();
}

namespace {

class QtPrompts final : public DialogPrompts {
 public:
  QStringList selectFiles(QWidget* parent) override {
    return QFileDialog::getOpenFileNames(parent, QString(), QString(), spectrumFileFilters());
  }

  // Qt returns an empty string when the user cancels; that becomes nullopt, so a caller never
  // takes it for a chosen folder.
  std::optional<QString> pickDirectory(QWidget* parent) override {
    const QString dir = QFileDialog::getExistingDirectory(parent, QStringLiteral("Pick a Directory"));
    if (dir.isEmpty()) return std::nullopt;
    return dir;
  }

  void warn(QWidget* parent, const QString& text) override {
    // The box lives on the stack, which works because exec() returns only after it is closed.
    QMessageBox box(QMessageBox::Warning, messageCaption(), text, QMessageBox::Ok, parent);
    box.exec();
  }

  void openUrl(const QUrl& url) override { QDesktopServices::openUrl(url); }
};

}  // namespace

std::unique_ptr<DialogPrompts> makeQtPrompts() { return std::make_unique<QtPrompts>(); }

}  // namespace quillon
