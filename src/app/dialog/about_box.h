#pragma once
// The program icon and the About box.
#include <QDialog>
#include <QIcon>

namespace quillon {

// The program icon, painted at start-up in the sizes the window manager asks for.
QIcon programIcon();

class AboutBox : public QDialog {
  Q_OBJECT
 public:
  explicit AboutBox(QWidget* parent = nullptr);
};

}  // namespace quillon
