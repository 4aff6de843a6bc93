// Command-line mode: the arguments into the settings, the batch through the
// console host, a summary, and an exit status that tells how it went.
#include "app/console.h"

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "app/command_line.h"
#include "app/console_host.h"
#include "engine/conversion_run.h"

namespace quillon {
namespace {

constexpr int ExitConverted = 0;
constexpr int ExitFailed = 1;
constexpr int ExitNoInput = 2;

// A missing output folder is made, as the user plainly wants the files there.
bool makeOutputFolder(const ConversionSettings& settings) {
  if (!settings.commandLinePathGiven) return true;
  std::error_code error;
  if (std::filesystem::is_directory(settings.commandLinePath, error)) return true;
  std::filesystem::create_directories(settings.commandLinePath, error);
  if (!error) return true;
  std::fprintf(stderr, "quillon: cannot create the output folder %s: %s\n", settings.commandLinePath.c_str(),
               error.message().c_str());
  return false;
}

// Blocks of 100 spectra of large profile scans are allocated and freed over and
// over; keeping that memory mapped saves faulting fresh pages in for each block.
void keepSpectrumMemoryMapped() {
#ifdef __GLIBC__
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 128 << 20);
#endif
}

int convertBatch(const ConversionSettings& settings) {
  if (!makeOutputFolder(settings)) return ExitFailed;
  keepSpectrumMemoryMapped();
  ConsoleHost host(settings, stderr, ::isatty(STDERR_FILENO) == 1);
  ConsoleHost::installInterruptHandler();
  const RunOutcome outcome = runConversion(settings, host);
  host.printSummary(outcome);
  return outcome.failed || outcome.stopped ? ExitFailed : ExitConverted;
}

}  // namespace

int runConsole(const std::vector<std::string>& args) {
  ConversionSettings settings;
  settings.commandLineMode = 1;
  const CommandLine line = parseCommandLine(args, settings);
  if (line.registration) {
    std::fputs("quillon: registration is not needed on this platform.\n", stderr);
    return ExitConverted;
  }
  if (line.version) {
    std::printf("%s\n", VersionLine);
    return ExitConverted;
  }
  for (const std::string& option : line.ignored) {
    std::fprintf(stderr, "quillon: warning: unknown option ignored: %s\n", option.c_str());
  }
  if (line.usage || args.empty()) std::fputs(UsageText, stdout);
  std::fflush(stdout);
  if (settings.rawFiles.empty()) {
    if (line.usage) return ExitConverted;
    std::fputs("quillon: no input file given\n", stderr);
    return ExitNoInput;
  }
  return convertBatch(settings);
}

}  // namespace quillon
