// Command-line mode's console: workers note events, one printer thread writes them.
#include "app/console_host.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "app/run_summary.h"
#include "base/file_name.h"
#include "base/printable.h"
#include "engine/output_kinds.h"
#include "spectra/number_format.h"

namespace quillon {
namespace {

constexpr int BarWidth = 24;
constexpr auto RedrawInterval = std::chrono::milliseconds(100);

// Set by the handler; every file of the batch stops on it.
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

// "[2/8] "
std::string indexHead(int index, int fileCount) {
  std::string head(1, '[');  // appended piece by piece: GCC 12 warns falsely on a chain of "+"
  head += std::to_string(index + 1);
  head += '/';
  head += std::to_string(fileCount);
  head += "] ";
  return head;
}

const char* endState(FileEnd end) {
  switch (end) {
    case FileEnd::Converted:
      return "done";
    case FileEnd::Stopped:
      return "stopped";
    case FileEnd::Failed:
    case FileEnd::EndsBatch:
      break;
  }
  return "failed";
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

std::string keptText(const KeptCounts& kept, const ConversionSettings& settings, const ScanLedger* ledger) {
  std::string text = countsText(kept, settings);
  if (!text.empty()) text.insert(0, "kept ");
  if (ledger != nullptr) {
    // The MGF and the mzML are not among the kinds kept: each says what it holds.
    const std::pair<OutputKind, long> others[] = {{OutMgf, ledger->besides[OutMgf]}, {OutMzml, ledger->besides[OutMzml]}};
    for (const auto& [kind, written] : others) {
      if (!writes(settings, kind)) continue;
      if (!text.empty()) text += "; ";
      text += std::string(OutputKinds[kind].name) + " " + std::to_string(written) + " written";
    }
  }
  return text.empty() ? std::string("no spectrum output") : text;
}

std::string fileProgressLine(int index, int fileCount, const std::string& path, int position, int total,
                             const std::string& kept, const std::string& message) {
  char bar[BarWidth + 1];
  const int filled = total > 0 ? static_cast<int>(static_cast<long long>(BarWidth) * position / total) : 0;
  for (int i = 0; i < BarWidth; ++i) bar[i] = i < filled ? '#' : '-';
  bar[BarWidth] = '\0';
  std::string line = indexHead(index, fileCount) + fileNameOf(path);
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
  std::string line = indexHead(index, fileCount) + fileNameOf(path);
  line += ' ';
  line += state;
  line += " in " + fixedText(seconds, 1) + " s: " + kept;
  return line;
}

void printRunSummary(std::FILE* out, const ConversionSettings& settings, const RunOutcome& outcome) {
  if (outcome.files.empty() || std::ferror(out) != 0) return;
  for (const std::string& line : summaryLines(outcome, settings))
    std::fprintf(out, "%s\n", printable(line).c_str());
  std::fflush(out);
}

// One file keeps about three cores busy: its reading, converting and writing
// threads and the batch's workers they feed (one a core, shared by the files
// running). So -j 0 gives the cores a file per three, and one more to fill the
// others' pauses: 2 cores take 2 files, 8 take 4, 16 take 6; more files would
// add memory, not speed (on eight cores 6 took 35% more memory than 4, no less time).
int workerCount(int requested, std::size_t fileCount, unsigned cores) {
  const std::size_t usable = std::max(1u, cores);
  const std::size_t workers = requested > 0 ? std::size_t(requested) : (usable + 4) / 3;
  return static_cast<int>(std::max<std::size_t>(1, std::min(workers, fileCount)));
}

void installStopSignals() {
  for (int signal : StopSignals) std::signal(signal, onInterrupt);
  std::signal(SIGPIPE, SIG_IGN);
}

std::atomic<bool>& stopSignalFlag() { return interrupted; }

class Console::Impl final : public MessageSink {
 public:
  Impl(const ConversionSettings& settings, std::FILE* out, bool live, int workers)
      : settings_(settings),
        out_(out),
        live_(live),
        several_(workers > 1),
        fileCount_(static_cast<int>(settings.rawFiles.size())),
        running_(std::size_t(workers)) {
    for (int worker = 0; worker < workers; ++worker)
      statuses_.push_back(std::make_unique<WorkerStatus>(*this, worker));
    printer_ = std::thread([this] { print(); });
  }

  ~Impl() override { finish(); }

  RunStatus& started(int worker, int index) {
    std::lock_guard lock(mutex_);
    running_[std::size_t(worker)] = Running();
    running_[std::size_t(worker)].index = index;
    if (live_) {
      redrawSoon(true);
    } else {
      line(indexHead(index, fileCount_) + settings_.rawFiles[std::size_t(index)]);
    }
    return *statuses_[std::size_t(worker)];
  }

  void ended(int worker, int index, const FileOutcome& file) {
    std::lock_guard lock(mutex_);
    running_[std::size_t(worker)] = Running{};
    ++done_;
    line(fileEndLine(index, fileCount_, file.rawFile, endState(file.end), file.seconds,
                     keptText(file.kept, settings_, &file.ledger)));
    if (several_ && !live_) line(batchLine());
  }

  void progress(int worker, int position, int total, const KeptCounts& kept) {
    std::lock_guard lock(mutex_);
    Running& file = running_[std::size_t(worker)];
    file.position = position;
    file.total = total;
    file.kept = kept;
    redrawSoon(false);
  }

  void fileMessage(int worker, const std::string& text) {
    std::lock_guard lock(mutex_);
    Running& file = running_[std::size_t(worker)];
    file.message = text;
    if (live_) return redrawSoon(false);
    line(several_ ? indexHead(file.index, fileCount_) + text : text);
  }

  // Alerts and warnings: they name their file themselves.
  void ownLine(const std::string& text) {
    std::lock_guard lock(mutex_);
    line(text);
  }

  // The writer's messages, on standard output as ever, never two in one line.
  void message(std::string_view text) override {
    std::lock_guard lock(mutex_);
    pending_.push_back({stdout, std::string(text)});
    wake_.notify_one();
  }

  void finish() {
    {
      std::lock_guard lock(mutex_);
      if (closing_) return;
      closing_ = true;
    }
    wake_.notify_one();
    printer_.join();
  }

 private:
  struct Running {
    int index = -1;
    int position = 0;
    int total = 0;
    KeptCounts kept{};
    std::string message;
  };
  struct Pending {
    std::FILE* to;
    std::string text;
  };

  class WorkerStatus final : public RunStatus {
   public:
    WorkerStatus(Impl& console, int worker) : RunStatus(stopSignalFlag()), console_(console), worker_(worker) {}
    void setFileProgress(int position, int total, const std::string&, const KeptCounts& kept) override {
      console_.progress(worker_, position, total, kept);
    }
    void showMessage(const std::string& text) override { console_.fileMessage(worker_, text); }
    void showAlert(const std::string& text) override { console_.ownLine("quillon: " + text); }
    void showNotice(const std::string& text) override { console_.ownLine("quillon: warning: " + text); }
    MessageSink& messages() override { return console_; }

   private:
    Impl& console_;
    const int worker_;
  };

  // Callers hold the lock.
  void line(std::string text) {
    pending_.push_back({out_, std::move(text)});
    wake_.notify_one();
  }
  void redrawSoon(bool now) {
    dirty_ = true;
    if (now) {
      forceDraw_ = true;
      wake_.notify_one();
    }
  }

  std::string batchLine() const {
    const auto busy = std::count_if(running_.begin(), running_.end(), [](const Running& r) { return r.index >= 0; });
    return "batch: " + std::to_string(done_) + " of " + std::to_string(fileCount_) + " files done, " +
           std::to_string(busy) + " running";
  }

  // The running files in input order, then (with several workers) the batch
  // line, each cut to the terminal's width; the lock is held.
  std::string block(std::size_t width, std::size_t& lines) const {
    std::vector<const Running*> files;
    for (const Running& r : running_) {
      if (r.index >= 0) files.push_back(&r);
    }
    std::sort(files.begin(), files.end(), [](const Running* a, const Running* b) { return a->index < b->index; });
    std::vector<std::string> rows;
    for (const Running* r : files) {
      rows.push_back(printable(fileProgressLine(r->index, fileCount_, settings_.rawFiles[std::size_t(r->index)],
                                                     r->position, r->total, keptText(r->kept, settings_), r->message)));
    }
    if (several_) rows.push_back(batchLine());
    std::string text;
    for (std::string& row : rows) {
      fitLine(row, width, 0);
      if (!text.empty()) text += '\n';
      text += row;
    }
    lines = rows.size();
    return text;
  }

  // The printer: takes what the workers noted and writes it without the lock,
  // at most one redraw per interval unless a file starts or a line comes.
  void print() {
    std::unique_lock lock(mutex_);
    auto lastDraw = std::chrono::steady_clock::time_point();
    const std::size_t width = live_ ? terminalColumns(out_) : 0;
    for (;;) {
      wake_.wait_for(lock, RedrawInterval, [&] { return closing_ || forceDraw_ || !pending_.empty(); });
      std::deque<Pending> lines = std::exchange(pending_, {});
      const auto now = std::chrono::steady_clock::now();
      const bool draw = live_ && !closing_ && (forceDraw_ || !lines.empty() || (dirty_ && now - lastDraw >= RedrawInterval));
      std::size_t blockLines = 0;
      std::string text = draw ? block(width, blockLines) : std::string();
      if (draw) {
        lastDraw = now;
        dirty_ = forceDraw_ = false;
      }
      const bool closing = closing_;
      lock.unlock();
      write(lines, draw, text, blockLines, closing);
      lock.lock();
      if (closing && pending_.empty()) return;
    }
  }

  // Printer thread only.
  void write(const std::deque<Pending>& lines, bool draw, const std::string& text, std::size_t blockLines,
             bool closing) {
    if (!lines.empty() || draw || closing) eraseBlock();
    for (const Pending& entry : lines) {
      if (entry.to == stdout) {
        const std::string out = entry.text + '\n';
        std::fwrite(out.data(), 1, out.size(), stdout);
      } else if (!silenced()) {
        std::fprintf(out_, "%s\n", printable(entry.text).c_str());
      }
    }
    if (!lines.empty()) std::fflush(stdout);
    if (draw && !silenced()) {
      std::fputs(text.c_str(), out_);
      blockLines_ = blockLines;
    }
    if (!silenced()) std::fflush(out_);
  }

  // Once a write failed (a reader that went away: EPIPE) nothing more is written.
  bool silenced() const { return std::ferror(out_) != 0; }

  // Back to the block's first line, erasing it and all below. Printer thread only.
  void eraseBlock() {
    if (blockLines_ == 0 || silenced()) return;
    std::fputc('\r', out_);
    if (blockLines_ > 1) std::fprintf(out_, "\x1b[%zuA", blockLines_ - 1);
    std::fputs("\x1b[J", out_);
    blockLines_ = 0;
  }

  const ConversionSettings& settings_;
  std::FILE* out_;
  const bool live_;
  const bool several_;
  const int fileCount_;
  std::vector<std::unique_ptr<WorkerStatus>> statuses_;  // by worker

  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<Running> running_;  // by worker
  std::deque<Pending> pending_;
  int done_ = 0;
  bool dirty_ = false;      // a redraw is due at the next interval
  bool forceDraw_ = false;  // a redraw is due now
  bool closing_ = false;

  std::size_t blockLines_ = 0;  // printer thread only
  std::thread printer_;
};

Console::Console(const ConversionSettings& settings, std::FILE* out, bool live, int workers)
    : impl_(std::make_unique<Impl>(settings, out, live, workers)) {}

Console::~Console() = default;

RunStatus& Console::fileStarted(int worker, int index) { return impl_->started(worker, index); }

void Console::fileEnded(int worker, int index, const FileOutcome& outcome) { impl_->ended(worker, index, outcome); }

void Console::batchNotice(const std::string& text) { impl_->ownLine("quillon: warning: " + text); }

void Console::finish() { impl_->finish(); }

}  // namespace quillon
