// quillon: with arguments a console batch converter, without them the dialog.
#include <csignal>
#include <cstdio>
#include <cstdlib>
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

#ifdef QUILLON_GUI
// Without a display Qt would abort; a server user wants to be told how to convert.
bool displayAvailable() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  // A file-size limit then fails the write that passed it (EFBIG), which fails
  // that input alone, as a full disk does, instead of killing the whole batch.
  std::signal(SIGXFSZ, SIG_IGN);
  std::vector<std::string> args(argv + 1, argv + argc);
#ifdef QUILLON_GUI
  if (opensDialog(args) && displayAvailable()) return quillon::runDialogApp(argc, argv);
  if (opensDialog(args)) {
    std::fputs("quillon: no display for the dialog; give files and options to convert on the command line\n",
               stderr);
    args.clear();
  }
#else
  if (opensDialog(args)) args.clear();
#endif
  return quillon::runConsole(args);
}
