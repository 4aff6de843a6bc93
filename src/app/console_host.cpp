/*
 * Turns a run's callbacks into text on one stdio stream. setBatchProgress opens and closes files,
 * and in between the scan counts, kept counts and messages are stored and, on a terminal, drawn
 * over one line that a carriage return rewinds. current_ is the index of the open file, or -1
 * between files, and lineWidth_ is how many columns the drawn line covers, so that a shorter
 * successor can blank the rest. The line builders and the summary are free functions that need no
 * host. Signals reach the run through one process-wide atomic flag.
 */
#include "app/console_host.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>

#include "app/run_summary.h"
#include "raw/reader_error_util.h"
#include "spectra/number_format.h"

namespace quillon {
namespace {

constexpr int BarWidth = 24;
constexpr auto RedrawInterval = std::chrono::milliseconds(100);

// Set by the handler; every run of the program stops on it, each worker of a
// parallel batch included.
std::atomic<bool> interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "read and written by a signal handler");

constexpr int StopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Only a lock-free store and a reset of the disposition happen here, as little else is allowed
// inside a signal handler. With the default action back, the same signal coming again kills the
// process even if the run never reaches its next check.
extern "C" void onInterrupt(int signal) {
  interrupted.store(true);
  std::signal(signal, SIG_DFL);
}

std::string fileNameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "[2/8] run7.mzML"
std::string fileLineHead(int index, int fileCount, const std::string& path) {
  std::string line(1, '[');  // appended piece by piece: GCC 12 warns falsely on a chain of "+"
  line += std::to_string(index + 1);
  line += '/';
  line += std::to_string(fileCount);
  line += "] ";
  line += fileNameOf(path);
  return line;
}

}  // namespace

std::size_t terminalColumns(std::FILE* out) {
  winsize size{};
  // One column stays free, so 120 columns give 119: filling the last one could wrap the cursor. A
  // pipe or file fails the ioctl and gets 79.
  if (::ioctl(::fileno(out), TIOCGWINSZ, &size) == 0 && size.ws_col > 1) return size.ws_col - 1u;
  return 79;
}

// The cut comes before the padding: 30 characters with `width` 80 and `clear` 50 gain 20 blanks.
void fitLine(std::string& line, std::size_t width, std::size_t clear) {
  line.resize(std::min(line.size(), width));
  if (line.size() < clear) line.append(clear - line.size(), ' ');
}

std::string keptText(const std::array<long, OutputKindCount>& kept, const ConversionSettings& settings) {
  const std::string counts = countsText(kept, settings);
  return counts.empty() ? std::string("no spectrum output") : "kept " + counts;
}

std::string fileProgressLine(int index, int fileCount, const std::string& path, int position, int total,
                             const std::string& kept, const std::string& message) {
  char bar[BarWidth + 1];
  // Widened before multiplying, since 24 times a large position could overflow an int. Scan 850 of
  // 3400 gives 20400 / 3400 = 6 marks; a total of 0 skips the division.
  const int filled = total > 0 ? static_cast<int>(static_cast<long long>(BarWidth) * position / total) : 0;
  for (int i = 0; i < BarWidth; ++i) bar[i] = i < filled ? '#' : '-';
  bar[BarWidth] = '\0';
  std::string line = fileLineHead(index, fileCount, path);
  line += " [";
  line += bar;
  line += "] ";
  line += total > 0 ? "scan " + std::to_string(position) + " of " + std::to_string(total) + "  " + kept
                    : std::string("opening");
  if (!message.empty()) line += "  " + message;
  return line;
}

std::string fileEndLine(int index, int fileCount, const std::string& path, const char* state, double seconds,
                        const std::string& kept) {
  std::string line = fileLineHead(index, fileCount, path);
  line += ' ';
  line += state;
  line += " in " + fixedText(seconds, 1) + " s: " + kept;
  return line;
}

// `settings` is held by reference and must outlive the host, while the file list is a copy.
ConsoleHost::ConsoleHost(const ConversionSettings& settings, std::FILE* out, bool live)
    : settings_(settings), out_(out), live_(live), files_(settings.rawFiles) {
  shareStopFlag(interruptFlag());
}

void ConsoleHost::installSignalHandlers() {
  for (int signal : StopSignals) std::signal(signal, onInterrupt);
  // With SIGPIPE ignored, writing to a closed pipe fails with an error on the stream instead of
  // ending the process; silenced() relies on that.
  std::signal(SIGPIPE, SIG_IGN);
}

bool ConsoleHost::interruptRequested() { return interrupted.load(); }

std::atomic<bool>& ConsoleHost::interruptFlag() { return interrupted; }

// Once a write failed (a reader that went away: EPIPE) nothing more is written.
bool ConsoleHost::silenced() { return std::ferror(out_) != 0; }

// For two files the calls 0, 1, 2 open the first, swap to the second, then close it. A repeat of
// the open file's index closes it and opens nothing.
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
  // Checked after the reset, so the state follows the batch even when nothing can be printed.
  if (silenced()) return;
  if (live_) {
    // Forced past the redraw interval, so that a file starting just after the last draw still
    // shows at once.
    drawLiveLine(true);
  } else {
    std::fprintf(out_, "[%d/%d] %s\n", index + 1, fileCount,
                 raw::printable(files_[static_cast<std::size_t>(index)]).c_str());
  }
}

void ConsoleHost::endFile() {
  if (current_ < 0) return;
  if (silenced()) {
    current_ = -1;
    return;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - fileStart_).count();
  // A failure outranks a stop: a file that failed while a stop was pending reads "failed".
  std::string line = raw::printable(fileEndLine(current_, fileCount_, files_[static_cast<std::size_t>(current_)],
                                              failed_ ? "failed" : stopRequested() ? "stopped" : "done", seconds,
                                              keptText(kept_, settings_)));
  if (live_) {
    // Padding to the old width wipes what is left of a longer progress line before the line feed
    // makes this one permanent.
    fitLine(line, terminalColumns(out_), lineWidth_);
    std::fprintf(out_, "\r%s\n", line.c_str());
    lineWidth_ = 0;
  } else {
    std::fprintf(out_, "%s\n", line.c_str());
  }
  std::fflush(out_);
  current_ = -1;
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
  std::string line = raw::printable(fileProgressLine(current_, fileCount_, files_[static_cast<std::size_t>(current_)],
                                                   position_, total_, keptText(kept_, settings_), message_));
  line.resize(std::min(line.size(), terminalColumns(out_)));
  // Measured before padding, so lineWidth_ counts text only. Text of 40 after 60 is padded to 60
  // but recorded as 40; otherwise the blanks would be carried into every later draw.
  const std::size_t width = line.size();
  fitLine(line, width, lineWidth_);
  lineWidth_ = width;
  std::fprintf(out_, "\r%s", line.c_str());
  std::fflush(out_);
}

void ConsoleHost::showMessage(const std::string& text) {
  if (text == IdleMessage) return;  // console mode has no idle state to show
  // Kept until the next file starts, so a live draw skipped by the interval still shows it at the
  // following one.
  message_ = text;
  if (silenced()) return;
  if (live_) {
    drawLiveLine(false);
  } else {
    std::fprintf(out_, "%s\n", raw::printable(text).c_str());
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
  // The line feed leaves the progress line standing above, and the zero width lets the next draw
  // begin on a fresh line without padding.
  if (live_ && lineWidth_ > 0) {
    std::fputc('\n', out_);
    lineWidth_ = 0;
  }
  std::fprintf(out_, "%s\n", raw::printable(text).c_str());
  std::fflush(out_);
}

void ConsoleHost::pumpMessages() {}

void printRunSummary(std::FILE* out, const ConversionSettings& settings, const RunOutcome& outcome) {
  if (outcome.files.empty() || std::ferror(out) != 0) return;
  for (const std::string& line : summaryLines(outcome, settings))
    std::fprintf(out, "%s\n", raw::printable(line).c_str());
  std::fflush(out);
}

}  // namespace quillon
