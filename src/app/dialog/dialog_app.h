#pragma once
// Dialog mode: creates the Qt application and runs the main dialog until it ends.

namespace quillon {

int runDialogApp(int argc, char** argv);

}  // namespace quillon
