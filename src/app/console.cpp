// Command-line mode: the arguments into the settings, the batch through the
// console host, a summary, and an exit status that tells how it went.
#include "app/console.h"

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "app/batch_page.h"
#include "app/command_line.h"
#include "app/console_host.h"
#include "app/output_folder.h"
#include "app/print_outputs.h"
#include "base/printable.h"
#include "base/version.h"
#include "engine/conversion_run.h"
#include "engine/output_kinds.h"
#include "engine/output_names.h"
#include "engine/settings_table.h"
#include "report/qc_report.h"

namespace quillon {
namespace {

constexpr int ExitConverted = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;  // no input, no output kind, a refused value or batch

// A missing output folder is made, as the user plainly wants the files there.
bool outputFolderReady(const ConversionSettings& settings) {
  const std::string problem = makeOutputFolder(settings.outputDirectory);
  if (problem.empty()) return true;
  std::fprintf(stderr, "quillon: %s\n", problem.c_str());
  return false;
}

// Blocks of 100 spectra of large profile scans are allocated and freed over and
// over; keeping that memory mapped saves faulting fresh pages in for each block.
// One arena: records are made on one thread and freed on another, and every
// further arena would keep blocks of its own (about 10 MB on a profile run).
// Arrays above 4 MB (a spectrum of 250,000 peaks and more) are mapped apart and
// go back once freed: kept in the heap, the holes a spectrum of a million
// peaks leaves there cost 15 MB beside those in use.
void keepSpectrumMemoryMapped() {
#ifdef __GLIBC__
  mallopt(M_MMAP_THRESHOLD, 4 << 20);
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
                 printable(first + " and " + second + " would write the same output files (" + baseNameOf(first) +
                                ".*); nothing converted")
                     .c_str());
  }
  if (!names.collisions.empty()) return false;
  for (const std::string& file : names.repeated)
    std::fprintf(stderr, "quillon: warning: %s is given more than once; it is converted once\n",
                 printable(file).c_str());
  settings.rawFiles = names.files;
  return true;
}

void printNoOutputKind(const ConversionSettings& settings, const std::string& problem) {
  std::fprintf(stderr, "quillon: %s\n", problem.c_str());
  if (settings.writeReport)
    std::fprintf(stderr, "quillon: %s goes beside them; %s writes the report alone\n",
                 std::string(optionName(&ConversionSettings::writeReport)).c_str(),
                 std::string(optionName(&ConversionSettings::reportOnly)).c_str());
  std::fprintf(stderr, "%s\n", UsageLine);
}

// A report of several inputs gets one page for the whole batch, from the
// values each file's conversion kept: nothing is read again.
bool writeBatchReport(const ConversionSettings& settings, const RunOutcome& outcome) {
  const BatchPage page = writeRunBatchPage(settings, outcome);
  if (!page.problem.empty()) {
    std::fprintf(stderr, "quillon: batch report not written: %s\n", printable(page.problem).c_str());
    return false;
  }
  if (!page.file.empty()) std::fprintf(stderr, "batch report: %s\n", printable(page.file).c_str());
  return true;
}

// The batch page of a folder's mzQC files, as a workflow's last step builds it
// across jobs and days. A file that is no mzQC of a run is named and left out.
int reportSet(const std::string& folder) {
  std::error_code error;
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (entry.path().extension() == OutputKinds[OutMzqc].suffix[FormText] && entry.is_regular_file(error))
      files.push_back(entry.path());
  }
  if (error) {
    std::fprintf(stderr, "quillon: --report-set %s: %s\n", printable(folder).c_str(), error.message().c_str());
    return ExitFailed;
  }
  std::sort(files.begin(), files.end());
  std::vector<report::RunValues> runs;
  bool refused = false;
  for (const std::filesystem::path& file : files) {
    std::ifstream in(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    try {
      if (!in) throw std::runtime_error(file.string() + ": cannot read it");
      runs.push_back(report::runValuesFromMzqc(text, file.string()));
    } catch (const std::exception& e) {
      std::fprintf(stderr, "quillon: warning: %s; left out of the batch page\n", printable(e.what()).c_str());
      refused = true;
    }
  }
  if (runs.empty()) {
    std::fprintf(stderr, "quillon: --report-set %s: no mzQC file of a run in the folder\n", printable(folder).c_str());
    return ExitFailed;
  }
  const std::string name = (std::filesystem::path(folder) / report::BatchPageName).string();
  const std::string problem = writeBatchPage(name, runs);
  if (!problem.empty()) {
    std::fprintf(stderr, "quillon: batch report not written: %s\n", printable(problem).c_str());
    return ExitFailed;
  }
  std::fprintf(stderr, "batch report of %zu runs: %s\n", runs.size(), printable(name).c_str());
  return refused ? ExitFailed : ExitConverted;
}

// One file at a time, or several side by side.
int convertBatch(const ConversionSettings& settings, int jobs) {
  if (!outputFolderReady(settings)) return ExitFailed;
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
  const bool batchPage = writeBatchReport(settings, outcome);
  return outcome.failed || outcome.stopped || !batchPage ? ExitFailed : ExitConverted;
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
  for (const std::string& error : line.errors) std::fprintf(stderr, "quillon: %s\n", printable(error).c_str());
  if (line.usage || args.empty()) std::fputs(UsageText, stdout);
  if (line.longOptions) std::fputs(longOptionsHelp().c_str(), stdout);
  std::fflush(stdout);
  if (!line.errors.empty()) return ExitUsage;
  if (!line.reportSet.empty()) return reportSet(line.reportSet);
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
