// Command-line mode: the arguments into the settings, the batch through the
// console host, a summary, and an exit status that tells how it went.
#include "app/console.h"

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "app/command_line.h"
#include "app/console_host.h"
#include "app/print_outputs.h"
#include "engine/conversion_run.h"
#include "engine/output_kinds.h"
#include "engine/output_names.h"
#include "raw/reader_error_util.h"

namespace quillon {
namespace {

constexpr int ExitConverted = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;  // no input, no output kind, a refused value or batch

// A missing output folder is made, as the user plainly wants the files there.
bool makeOutputFolder(const ConversionSettings& settings) {
  if (settings.outputDirectory.empty()) return true;
  std::error_code error;
  if (std::filesystem::is_directory(settings.outputDirectory, error)) return true;
  std::filesystem::create_directories(settings.outputDirectory, error);
  if (!error) return true;
  std::fprintf(stderr, "quillon: cannot create the output folder %s: %s\n", settings.outputDirectory.c_str(),
               error.message().c_str());
  return false;
}

// Blocks of 100 spectra of large profile scans are allocated and freed over and
// over; keeping that memory mapped saves faulting fresh pages in for each block.
// One arena: records are made on one thread and freed on another, and every
// further arena would keep blocks of its own (about 10 MB on a profile run).
void keepSpectrumMemoryMapped() {
#ifdef __GLIBC__
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 128 << 20);
  mallopt(M_ARENA_MAX, 1);
#endif
}

constexpr const char* UsageLine = "Command Line Usage: Quillon [file] [paramters]";

// Refuses a batch that would write one name twice; an input given twice runs once.
bool settleBatchNames(ConversionSettings& settings) {
  const BatchNames names = checkBatchNames(settings.rawFiles);
  for (const auto& [first, second] : names.collisions) {
    std::fprintf(stderr, "quillon: %s\n",
                 raw::printable(first + " and " + second + " would write the same output files (" + baseNameOf(first) +
                                ".*); nothing converted")
                     .c_str());
  }
  if (!names.collisions.empty()) return false;
  for (const std::string& file : names.repeated)
    std::fprintf(stderr, "quillon: warning: %s is given more than once; it is converted once\n",
                 raw::printable(file).c_str());
  settings.rawFiles = names.files;
  return true;
}

void printNoOutputKind(const ConversionSettings& settings, const std::string& problem) {
  std::fprintf(stderr, "quillon: %s\n", problem.c_str());
  if (settings.writeReport)
    std::fputs("quillon: --report goes beside them; --report-only writes the report alone\n", stderr);
  std::fprintf(stderr, "%s\n", UsageLine);
}

// One file at a time, or several side by side.
int convertBatch(const ConversionSettings& settings, int jobs) {
  if (!makeOutputFolder(settings)) return ExitFailed;
  keepSpectrumMemoryMapped();
  const bool live = ::isatty(STDERR_FILENO) == 1;
  const int workers = workerCount(jobs, settings.rawFiles.size());
  RunOutcome outcome;
  try {
    Console console(settings, stderr, live, workers);
    outcome = runBatch(settings, workers, stopSignalFlag(), console);
    console.finish();
  } catch (const std::system_error& e) {  // no thread for the console: nothing was begun
    std::fprintf(stderr, "quillon: cannot start the conversion: %s\n", e.what());
    return ExitFailed;
  }
  printRunSummary(stderr, settings, outcome);
  return outcome.failed || outcome.stopped ? ExitFailed : ExitConverted;
}

}  // namespace

int runConsole(const std::vector<std::string>& args) {
  installStopSignals();
  ConversionSettings settings;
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
    std::fprintf(stderr, "quillon: warning: unknown option ignored: %s (closest known option: %s)\n",
                 option.c_str(), closestOption(option).c_str());
  }
  for (const std::string& error : line.errors) std::fprintf(stderr, "quillon: %s\n", raw::printable(error).c_str());
  if (line.usage || args.empty()) std::fputs(UsageText, stdout);
  if (line.longOptions) std::fputs(longOptionsHelp().c_str(), stdout);
  std::fflush(stdout);
  if (!line.errors.empty()) return ExitUsage;
  if (settings.rawFiles.empty()) {
    if (line.usage) return ExitConverted;
    std::fputs("quillon: no input file given\n", stderr);
    return ExitUsage;
  }
  if (const std::string problem = noOutputKindProblem(settings); !problem.empty()) {
    printNoOutputKind(settings, problem);
    return ExitUsage;
  }
  if (!settleBatchNames(settings)) return ExitUsage;
  if (line.printOutputs) {
    printOutputNames(settings, stdout);
    return ExitConverted;
  }
  return convertBatch(settings, line.jobs);
}

}  // namespace quillon
