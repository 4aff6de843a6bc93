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
  virtual ~RunStatus() = default;

  // The one request that crosses from the host into a running conversion: the
  // host asks (Cancel, the window's cancel command, an interrupt), the run clears
  // the request at its start and polls it.
  void requestStop() { stopRequested_ = true; }
  bool stopRequested() const { return stopRequested_; }
  void clearStopRequest() { stopRequested_ = false; }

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
  std::atomic<bool> stopRequested_ = false;  // hosts may ask from another thread
};

inline constexpr const char* IdleMessage = "I'm sitting idle. Make me do something or shut me down!";

}  // namespace quillon
