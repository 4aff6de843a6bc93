#pragma once
// The dialog's modal questions to the user and what it hands to the desktop,
// behind one seam so that tests answer them without a modal loop or a file manager.
#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>
#include <optional>

class QWidget;

namespace quillon {

class DialogPrompts {
 public:
  virtual ~DialogPrompts() = default;
  // Full paths of the chosen files in the order the file dialog returns them;
  // empty when the user cancels.
  virtual QStringList selectFiles(QWidget* parent) = 0;
  // The confirmed folder; nothing when the user cancels.
  virtual std::optional<QString> pickDirectory(QWidget* parent) = 0;
  // A modal warning with one OK button; returns when the user closes it.
  virtual void warn(QWidget* parent, const QString& text) = 0;
  // Hands `url` (a folder or a report) to the desktop: its file manager or browser.
  virtual void openUrl(const QUrl& url) = 0;
};

// File filters of the selection dialog, in the order offered.
QString spectrumFileFilters();
// Caption of every message box: the executable's name without extension.
QString messageCaption();

// The prompts of the running program: Qt's file dialog, folder browser,
// warning box and desktop services.
std::unique_ptr<DialogPrompts> makeQtPrompts();

}  // namespace quillon
