#pragma once
// The host of command-line mode: progress, messages and alerts on standard
// error, never a window; the writer's messages on standard output. Standard
// output is otherwise left to the usage text.
#include <atomic>
#include <cstdio>
#include <memory>
#include <string>

#include "base/usable_cores.h"
#include "engine/conversion_run.h"
#include "engine/run_status.h"

namespace quillon {

// "[2/8] run7.mzML [######------] scan 12 of 3400  kept MS2 5  <message>" ("opening"
// before the first scan).
std::string fileProgressLine(int index, int fileCount, const std::string& path, int position, int total,
                             const std::string& kept, const std::string& message);
// "[2/8] run7.mzML done in 1.5 s: kept MS2 5"; `state` is "done", "stopped" or "failed".
std::string fileEndLine(int index, int fileCount, const std::string& path, const char* state, double seconds,
                        const std::string& kept);
// "kept MS1 12, MS2 30", or "no spectrum output"; with `ledger`, the MGF and
// mzML files asked for follow: "kept MS2 30; MGF 30 written; mzML 48 written".
std::string keptText(const KeptCounts& kept, const ConversionSettings& settings, const ScanLedger* ledger = nullptr);
// Columns a live line may fill without wrapping (a carriage return could not redraw it).
std::size_t terminalColumns(std::FILE* out);
// `line` cut to `width` and padded with blanks to `clear` (what the line before it covered).
void fitLine(std::string& line, std::size_t width, std::size_t clear);
// Per file: spectra written per kind and time, or the cause of its failure; input order.
void printRunSummary(std::FILE* out, const ConversionSettings& settings, const RunOutcome& outcome);

// The workers a batch gets: `requested`, or for 0 as many as `cores` keep busy
// (a file per three cores and one more), never more than files.
int workerCount(int requested, std::size_t fileCount, unsigned cores = usableCores());

// Ctrl-C, SIGTERM and SIGHUP set the stop flag (the files converted so far are
// kept); a second one ends the program at once. SIGPIPE is ignored: a closed
// standard error ends the progress output, not the conversion.
void installStopSignals();
// The flag those signals set: the console's stop flag.
std::atomic<bool>& stopSignalFlag();

// The console of a batch of `workers` workers. Workers only note what happened;
// one printer thread writes it out, so a stalled standard error never holds a
// conversion. With a terminal (`live`) the running files and, with several
// workers, a batch line form a block redrawn in place, finished files and
// alerts printed above it; otherwise each event is a line.
class Console final : public BatchHost {
 public:
  Console(const ConversionSettings& settings, std::FILE* out, bool live, int workers);
  ~Console() override;
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  RunStatus& fileStarted(int worker, int index) override;
  void fileEnded(int worker, int index, const FileOutcome& outcome) override;
  void batchNotice(const std::string& text) override;

  // Writes out everything noted and clears the live block; then the summary may follow.
  void finish();

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quillon
