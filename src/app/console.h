#pragma once
// Command-line mode: parses the arguments, converts the batch without any window.
#include <string>
#include <vector>

namespace quillon {

// Returns the process exit status: 0 every file converted, 1 a file failed or the
// run stopped on an error, 2 no input file (and no "-h").
int runConsole(const std::vector<std::string>& args);

}  // namespace quillon
