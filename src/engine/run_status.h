#pragma once
// Everything a run shows or asks of the user interface. Three hosts implement it:
// the Qt dialog, the console host and the tests' recording host.
#include <string>

namespace quillon {

class RunStatus {
 public:
  virtual ~RunStatus() = default;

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
  virtual void pumpMessages() = 0;
  virtual void showBinSize(const std::string& text) = 0;
  virtual void endDialog() = 0;
};

inline constexpr const char* IdleMessage = "I'm sitting idle. Make me do something or shut me down!";

}  // namespace quillon
