#pragma once
// Command-line mode: parses the arguments, converts the batch without any window.
#include <string>
#include <vector>

namespace quillon {

// Returns the process exit status: 0 every file converted, 1 a file failed or the
// run was stopped, 2 nothing to do: no input file (and no "-h"), no output kind,
// a refused option value, or inputs that would write the same output names.
int runConsole(const std::vector<std::string>& args);

}  // namespace quillon
