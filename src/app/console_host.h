#pragma once
// The run status of command-line mode: progress, messages and alerts on standard
// error, never a window. Standard output is left to the usage text and the writer.
#include <atomic>
#include <array>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/conversion_run.h"
#include "engine/run_status.h"

namespace quillon {

// The lines of command-line mode, shared by the one-file-at-a-time host and the
// parallel batch, so that both read alike.
// "[2/8] run7.mzML [######------] scan 12 of 3400  kept MS2 5  <message>" ("opening"
// before the first scan).
std::string fileProgressLine(int index, int fileCount, const std::string& path, int position, int total,
                             const std::string& kept, const std::string& message);
// "[2/8] run7.mzML done in 1.5 s: kept MS2 5"; `state` is "done", "stopped" or "failed".
std::string fileEndLine(int index, int fileCount, const std::string& path, const char* state, double seconds,
                        const std::string& kept);
// "kept MS1 12, MS2 30", or "no spectrum output".
std::string keptText(const std::array<long, OutputKindCount>& kept, const ConversionSettings& settings);
// Columns a live line may fill without wrapping (a carriage return could not redraw it).
std::size_t terminalColumns(std::FILE* out);
// `line` cut to `width` and padded with blanks to `clear` (what the line before it covered).
void fitLine(std::string& line, std::size_t width, std::size_t clear);
// Per file: spectra written per kind and time, or the cause of its failure; input order.
void printRunSummary(std::FILE* out, const ConversionSettings& settings, const RunOutcome& outcome);

class ConsoleHost final : public RunStatus {
 public:
  // `live`: redraw one progress line per file (a terminal); otherwise one line
  // when each file starts and ends.
  ConsoleHost(const ConversionSettings& settings, std::FILE* out, bool live);

  void enterRunningState() override {}
  void updateEnabledState() override {}
  bool exchangeSettings() override { return true; }
  std::string destinationText() override { return settings_.commandLinePath; }
  void setBatchProgress(int filesDone, int fileCount) override;
  void setFileProgress(int position, int total, const std::string& label) override;
  void showMessage(const std::string& text) override;
  void showAlert(const std::string& text) override;
  void showNotice(const std::string& text) override;
  void pumpMessages() override;
  void showBinSize(const std::string&) override {}
  void endDialog() override {}  // the program ends with the run; the stop flag is the signals'

  void showSpectraKept(const std::array<long, OutputKindCount>& kept) override { kept_ = kept; }
  void fileEnded(bool converted) override { failed_ = !converted; }

  // Per file: spectra written per kind and time, or the cause of its failure.
  void printSummary(const RunOutcome& outcome) { printRunSummary(out_, settings_, outcome); }

  // Ctrl-C, SIGTERM and SIGHUP ask the run to stop at its next check (the files
  // converted so far are kept); a second one ends the program at once. SIGPIPE is
  // ignored: a closed standard error ends the progress output, not the conversion.
  static void installSignalHandlers();
  // Whether such a signal came; safe to ask from any thread.
  static bool interruptRequested();
  // The flag those signals set, which every console run shares as its stop flag.
  static std::atomic<bool>& interruptFlag();

 private:
  bool silenced();
  void printOwnLine(const std::string& text);
  void startFile(int index, int fileCount);
  void endFile();
  void drawLiveLine(bool force);

  const ConversionSettings& settings_;
  std::FILE* out_;
  bool live_;
  std::vector<std::string> files_;
  int current_ = -1;
  int fileCount_ = 0;
  int position_ = 0;
  int total_ = 0;
  bool failed_ = false;
  std::string message_;
  std::array<long, OutputKindCount> kept_{};
  std::chrono::steady_clock::time_point fileStart_;
  std::chrono::steady_clock::time_point lastDraw_;
  std::size_t lineWidth_ = 0;
};

}  // namespace quillon
