// quillon: with arguments a console batch converter, without them the dialog.
#include <string>
#include <vector>

#include "app/console.h"
#ifdef QUILLON_GUI
#include "app/dialog/dialog_app.h"
#endif

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty()) return quillon::runConsole(args);
#ifdef QUILLON_GUI
  return quillon::runDialogApp(argc, argv);
#else
  return quillon::runConsole(args);
#endif
}
