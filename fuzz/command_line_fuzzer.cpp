// The command-line parser: the bytes split at NUL into arguments, parsed into
// settings; the nearest known option is looked up for every unknown one.
#include <cstdint>
#include <string>
#include <vector>

#include "app/command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args(1);
  for (std::size_t i = 0; i < size && args.size() < 64; ++i) {
    if (data[i] == 0) args.emplace_back();
    else args.back() += static_cast<char>(data[i]);
  }
  quillon::ConversionSettings settings;
  const quillon::CommandLine line = quillon::parseCommandLine(args, settings);
  for (const std::string& option : line.ignored) quillon::closestOption(option);
  return 0;
}
