// Dialog mode: the Qt application around one MainDialog.
#include "app/dialog/dialog_app.h"

#include <QApplication>
#include <clocale>
#include <cstdlib>

#include "app/dialog/main_dialog.h"

namespace quillon {

int runDialogApp(int argc, char** argv) {
  QApplication app(argc, argv);
  // Qt takes the user's locale from the environment; numbers the program reads
  // and writes keep the decimal point whatever it is.
  std::setlocale(LC_NUMERIC, "C");
  MainDialog dialog;
  dialog.show();
  // A picture of the window for the documentation, taken once it has been laid out.
  if (const char* shot = std::getenv("QUILLON_SCREENSHOT"); shot != nullptr && *shot != '\0') {
    QApplication::processEvents();
    return dialog.grab().save(QString::fromLocal8Bit(shot)) ? 0 : 1;
  }
  dialog.exec();
  return 0;
}

}  // namespace quillon
