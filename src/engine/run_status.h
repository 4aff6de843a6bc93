#pragma once
// What a file's conversion shows its host while it runs: progress, messages and
// the stop flag the host owns. Hosts: the Qt dialog, the console and the tests'
// recording host.
#include <array>
#include <atomic>
#include <string>

#include "engine/output_kinds.h"
#include "spectra/message_sink.h"

namespace quillon {

using KeptCounts = std::array<long, OutputKindCount>;

// One file's reports. Every call for one file comes from the thread converting
// it; with one worker that is the thread that called runBatch.
class RunStatus {
 public:
  // `stop` is the host's: set from any thread (Cancel, the window's close
  // command, a signal handler); every loop of the run reads it. Cleared only by the host.
  explicit RunStatus(const std::atomic<bool>& stop) : stop_(&stop) {}
  virtual ~RunStatus() = default;
  RunStatus(const RunStatus&) = delete;
  RunStatus& operator=(const RunStatus&) = delete;

  bool stopRequested() const { return stop_->load(std::memory_order_relaxed); }
  const std::atomic<bool>& stopFlag() const { return *stop_; }

  // Scan `position` of `total` reached, with the spectra kept so far per kind.
  virtual void setFileProgress(int position, int total, const std::string& label, const KeptCounts& kept) = 0;
  virtual void showMessage(const std::string& text) = 0;
  // An error that fails the file (or, from the batch, every file); names the file.
  virtual void showAlert(const std::string& text) = 0;
  // Something the user should know about a file that still converts (one line
  // naming the file); shown as a message unless the host keeps it apart.
  virtual void showNotice(const std::string& text) { showMessage(text); }
  // The MSMAT bin size the branch applied, as the dialog's "Bin Size: " field shows it.
  virtual void showBinSize(const std::string& text) { (void)text; }
  // Where the writer and the matrix classes print their specified messages.
  virtual MessageSink& messages() { return standardOutputSink(); }

 private:
  const std::atomic<bool>* stop_;
};

inline constexpr const char* IdleMessage = "I'm sitting idle. Make me do something or shut me down!";

}  // namespace quillon
