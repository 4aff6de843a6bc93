#include "app/console_host.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>

#include "spectra/number_format.h"

namespace quillon {
namespace {

constexpr int BarWidth = 24;
constexpr auto RedrawInterval = std::chrono::milliseconds(100);

volatile std::sig_atomic_t interrupted = 0;

constexpr int StopSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void onInterrupt(int signal) {
  interrupted = 1;
  std::signal(signal, SIG_DFL);
}

// Wider lines would wrap and the carriage return could no longer redraw them.
std::size_t terminalColumns(std::FILE* out) {
  winsize size{};
  if (::ioctl(::fileno(out), TIOCGWINSZ, &size) == 0 && size.ws_col > 1) return size.ws_col - 1u;
  return 79;
}

std::string fileNameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

ConsoleHost::ConsoleHost(const ConversionSettings& settings, std::FILE* out, bool live)
    : settings_(settings), out_(out), live_(live), files_(settings.rawFiles) {}

void ConsoleHost::installSignalHandlers() {
  for (int signal : StopSignals) std::signal(signal, onInterrupt);
  std::signal(SIGPIPE, SIG_IGN);
}

// Once a write failed (a reader that went away: EPIPE) nothing more is written.
bool ConsoleHost::silenced() { return std::ferror(out_) != 0; }

void ConsoleHost::setBatchProgress(int filesDone, int fileCount) {
  // The run reports "i of n done" as file i starts, and once more at its end.
  if (filesDone == current_ || filesDone >= fileCount) {
    endFile();
    return;
  }
  endFile();
  startFile(filesDone, fileCount);
}

void ConsoleHost::startFile(int index, int fileCount) {
  current_ = index;
  fileCount_ = fileCount;
  position_ = total_ = 0;
  failed_ = false;
  kept_ = {};
  message_.clear();
  fileStart_ = std::chrono::steady_clock::now();
  if (silenced()) return;
  if (live_) {
    drawLiveLine(true);
  } else {
    std::fprintf(out_, "[%d/%d] %s\n", index + 1, fileCount, files_[static_cast<std::size_t>(index)].c_str());
  }
}

void ConsoleHost::endFile() {
  if (current_ < 0) return;
  if (silenced()) {
    current_ = -1;
    return;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - fileStart_).count();
  char text[64];
  std::snprintf(text, sizeof text, "[%d/%d] ", current_ + 1, fileCount_);
  std::string line = text + fileNameOf(files_[static_cast<std::size_t>(current_)]);
  line += failed_ ? " failed in " : stopRequested() ? " stopped in " : " done in ";
  line += fixedText(seconds, 1) + " s: " + keptText();
  if (live_) {
    line.resize(std::min(line.size(), terminalColumns(out_)));
    if (line.size() < lineWidth_) line.append(lineWidth_ - line.size(), ' ');
    std::fprintf(out_, "\r%s\n", line.c_str());
    lineWidth_ = 0;
  } else {
    std::fprintf(out_, "%s\n", line.c_str());
  }
  std::fflush(out_);
  current_ = -1;
}

std::string ConsoleHost::keptText() const {
  const std::string counts = countsText(kept_, settings_);
  return counts.empty() ? std::string("no spectrum output") : "kept " + counts;
}

void ConsoleHost::setFileProgress(int position, int total, const std::string&) {
  position_ = position;
  total_ = total;
  if (live_) drawLiveLine(false);
  pumpMessages();
}

void ConsoleHost::drawLiveLine(bool force) {
  if (!live_ || current_ < 0 || silenced()) return;
  const auto now = std::chrono::steady_clock::now();
  if (!force && now - lastDraw_ < RedrawInterval) return;
  lastDraw_ = now;
  char bar[BarWidth + 1];
  const int filled = total_ > 0 ? static_cast<int>(static_cast<long long>(BarWidth) * position_ / total_) : 0;
  for (int i = 0; i < BarWidth; ++i) bar[i] = i < filled ? '#' : '-';
  bar[BarWidth] = '\0';
  std::string line(1, '[');  // appended piece by piece: GCC 12 warns falsely on a chain of "+"
  line += std::to_string(current_ + 1);
  line += '/';
  line += std::to_string(fileCount_);
  line += "] ";
  line += fileNameOf(files_[static_cast<std::size_t>(current_)]);
  line += " [";
  line += bar;
  line += "] ";
  line += total_ > 0
              ? "scan " + std::to_string(position_) + " of " + std::to_string(total_) + "  " + keptText()
              : std::string("opening");
  if (!message_.empty()) line += "  " + message_;
  line.resize(std::min(line.size(), terminalColumns(out_)));
  const std::size_t width = line.size();
  if (width < lineWidth_) line.append(lineWidth_ - width, ' ');
  lineWidth_ = width;
  std::fprintf(out_, "\r%s", line.c_str());
  std::fflush(out_);
}

void ConsoleHost::showMessage(const std::string& text) {
  if (text == IdleMessage) return;  // console mode has no idle state to show
  message_ = text;
  if (silenced()) return;
  if (live_) {
    drawLiveLine(false);
  } else {
    std::fprintf(out_, "%s\n", text.c_str());
  }
}

void ConsoleHost::showAlert(const std::string& text) {
  failed_ = true;
  printOwnLine("quillon: " + text);
}

void ConsoleHost::showNotice(const std::string& text) { printOwnLine("quillon: warning: " + text); }

// A line of its own, after the live line when one is drawn.
void ConsoleHost::printOwnLine(const std::string& text) {
  if (silenced()) return;
  if (live_ && lineWidth_ > 0) {
    std::fputc('\n', out_);
    lineWidth_ = 0;
  }
  std::fprintf(out_, "%s\n", text.c_str());
  std::fflush(out_);
}

void ConsoleHost::pumpMessages() {
  if (interrupted) requestStop();
}

namespace {

// "MS2 0 written; 17 dropped: fewer than 75 peaks (--min-peaks)": one wanted kind.
std::string kindSummary(const FileOutcome& file, int kind, const ConversionSettings& s) {
  std::string text = std::string(OutputKinds[kind].name) + " " + std::to_string(file.spectraWritten[kind]) +
                     " written";
  for (int reason = 0; reason < DropReasonCount; ++reason) {
    const long count = file.dropped[kind][reason];
    if (count == 0) continue;
    text += "; " + std::to_string(count) + " dropped: " + dropReasonText(static_cast<DropReason>(reason), s);
  }
  return text;
}

const char* fileState(const FileOutcome& file) {
  if (!file.converted) return "FAILED";
  return file.stopped ? "stopped" : "converted";
}

}  // namespace

void ConsoleHost::printSummary(const RunOutcome& outcome) {
  if (outcome.files.empty() || silenced()) return;
  std::fprintf(out_, "Summary:\n");
  for (const FileOutcome& file : outcome.files) {
    std::string written = file.msmatRows >= 0 ? "; MSMAT rows: " + std::to_string(file.msmatRows) : "";
    std::fprintf(out_, "  %s: %s in %s s%s%s%s\n", file.rawFile.c_str(), fileState(file),
                 fixedText(file.seconds, 2).c_str(), written.c_str(), file.error.empty() ? "" : "; ",
                 file.error.c_str());
    const bool wroteSpectra =
        !settings_.reportOnly && (file.converted || file.spectraWritten != decltype(file.spectraWritten){});
    for (int kind = 0; kind < OutputKindCount && wroteSpectra; ++kind) {
      if (wanted(settings_, kind)) std::fprintf(out_, "    %s\n", kindSummary(file, kind, settings_).c_str());
    }
    if (!file.reportFile.empty()) std::fprintf(out_, "    report: %s\n", file.reportFile.c_str());
    if (file.outsideRetention > 0)
      std::fprintf(out_, "    %ld scans dropped: outside the retention-time window (--rt-min/--rt-max)\n",
                   file.outsideRetention);
    for (const std::string& notice : file.notices) std::fprintf(out_, "    warning: %s\n", notice.c_str());
  }
  if (outcome.stopped) std::fprintf(out_, "  Stopped before the end of the batch.\n");
  std::fflush(out_);
}

}  // namespace quillon
