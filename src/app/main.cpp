// quillon: with arguments a console batch converter, without them the dialog.
#include <string>
#include <vector>

#include "app/console.h"
#ifdef QUILLON_GUI
#include "app/dialog/dialog_app.h"
#endif

namespace {

// A command line of a single character opens the dialog as if it were empty.
bool opensDialog(const std::vector<std::string>& args) {
  std::size_t length = 0;
  for (const std::string& arg : args) length += arg.size() + (length > 0 ? 1 : 0);
  return length < 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
#ifdef QUILLON_GUI
  if (opensDialog(args)) return quillon::runDialogApp(argc, argv);
#else
  if (opensDialog(args)) args.clear();
#endif
  return quillon::runConsole(args);
}
