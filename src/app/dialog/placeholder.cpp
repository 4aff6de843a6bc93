// placeholder until the dialog lands
#include <cstdio>

#include "app/dialog/dialog_app.h"

namespace quillon {
int runDialogApp(int, char**) {
  std::fputs("quillon: the dialog is not available yet\n", stderr);
  return 1;
}
}  // namespace quillon
