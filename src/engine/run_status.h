#pragma once
// Everything a run shows or asks of the user interface. Three hosts implement it:
// the Qt dialog, the console host and the tests' recording host.
#include <array>
#include <atomic>
#include <string>

#include "engine/output_kinds.h"
#include "spectra/message_sink.h"

namespace quillon {

class RunStatus {
 public:
  RunStatus() = default;
  virtual ~RunStatus() = default;
  RunStatus(const RunStatus&) = delete;  // holds a pointer to its own flag
  RunStatus& operator=(const RunStatus&) = delete;

  // The one request that crosses from the host into a running conversion: the
  // host asks (Cancel, the window's cancel command, an interrupt), the run clears
  // the request at its start and polls it in every loop, also where no event is
  // pumped (the matrix survey and rows, the averaging pass, unpacking an input).
  void requestStop() { stop_->store(true); }
  bool stopRequested() const { return stop_->load(); }
  // A flag of the host's own (one that a signal handler sets) replaces the
  // status's, so that a stop is seen at the next check, not at the next pump.
  // Such a flag is the host's to clear.
  void shareStopFlag(std::atomic<bool>& flag) { stop_ = &flag; }
  void clearStopRequest() {
    if (stop_ == &ownStop_) ownStop_ = false;
  }
  const std::atomic<bool>& stopFlag() const { return *stop_; }

  virtual void enterRunningState() = 0;
  virtual void updateEnabledState() = 0;
  // Reads the controls into the settings (dialog mode only); false when a field failed.
  virtual bool exchangeSettings() = 0;
  virtual std::string destinationText() = 0;
  virtual void setBatchProgress(int filesDone, int fileCount) = 0;
  // Also shows "%s   Spectrum: %d of %d" when position > 0, then pumps events.
  virtual void setFileProgress(int position, int total, const std::string& label) = 0;
  virtual void showMessage(const std::string& text) = 0;
  virtual void showAlert(const std::string& text) = 0;
  // Something the user should know about a file that still converts (one line
  // naming the file); shown as a message unless the host keeps it apart.
  virtual void showNotice(const std::string& text) { showMessage(text); }
  virtual void pumpMessages() = 0;
  virtual void showBinSize(const std::string& text) = 0;
  virtual void endDialog() = 0;
  // Spectra kept so far in the current RAW file per output kind, reported before
  // each setFileProgress; hosts may ignore it.
  virtual void showSpectraKept(const std::array<long, OutputKindCount>& kept) { (void)kept; }
  // A RAW file's processing has ended, converted or not (a refused MSMAT bin
  // size fails a file without an alert); called before the next file starts.
  virtual void fileEnded(bool converted) { (void)converted; }
  // Where the writer and the matrix classes print their specified messages.
  virtual MessageSink& messages() { return standardOutputSink(); }

 private:
  std::atomic<bool> ownStop_ = false;  // hosts may ask from another thread
  std::atomic<bool>* stop_ = &ownStop_;
};

inline constexpr const char* IdleMessage = "I'm sitting idle. Make me do something or shut me down!";

}  // namespace quillon
