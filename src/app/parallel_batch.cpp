// Several input files at a time: one run per file on worker threads, one console.
#include "app/parallel_batch.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/console_host.h"
#include "engine/output_kinds.h"
#include "raw/reader_error_util.h"

namespace quillon {
namespace {

constexpr auto RedrawInterval = std::chrono::milliseconds(100);

using Kept = std::array<long, OutputKindCount>;

// What every worker shows goes through here, one whole line at a time. With a
// terminal the running files and the batch line form a block redrawn in place,
// with finished files and alerts printed above it; otherwise each event is a line.
class ParallelConsole final : public MessageSink {
 public:
  ParallelConsole(const ConversionSettings& settings, std::FILE* out, bool live, int fileCount, int workers)
      : settings_(settings), out_(out), live_(live), fileCount_(fileCount), running_(std::size_t(workers)) {}

  void started(int worker, int index) {
    std::lock_guard lock(mutex_);
    running_[std::size_t(worker)] = Running();
    running_[std::size_t(worker)].index = index;
    if (!live_) return printLine(head(index) + settings_.rawFiles[std::size_t(index)]);
    redraw(true);
  }

  void progress(int worker, int position, int total, const Kept& kept) {
    std::lock_guard lock(mutex_);
    Running& file = running_[std::size_t(worker)];
    file.position = position;
    file.total = total;
    file.kept = kept;
    redraw(false);
  }

  void fileMessage(int worker, const std::string& text) {
    std::lock_guard lock(mutex_);
    Running& file = running_[std::size_t(worker)];
    file.message = text;
    if (!live_) return printLine(head(file.index) + text);
    redraw(false);
  }

  // Alerts and warnings: they name their file themselves.
  void ownLine(const std::string& text) {
    std::lock_guard lock(mutex_);
    printLine(text);
  }

  void ended(int worker, int index, const FileOutcome& file, const Kept& kept) {
    std::lock_guard lock(mutex_);
    running_[std::size_t(worker)] = Running{};
    ++done_;
    const char* state = file.stopped ? "stopped" : !file.converted ? "failed" : "done";
    printLine(fileEndLine(index, fileCount_, file.rawFile, state, file.seconds, keptText(kept, settings_)));
    if (!live_) printLine(batchLine());
  }

  // The writer's messages, on standard output as ever, never two in one line.
  void message(std::string_view text) override {
    std::lock_guard lock(mutex_);
    std::string line(text);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
  }

  // Clears the block for the summary.
  void finish() {
    std::lock_guard lock(mutex_);
    if (!silenced()) eraseBlock();
    std::fflush(out_);
  }

 private:
  struct Running {
    int index = -1;
    int position = 0;
    int total = 0;
    Kept kept{};
    std::string message;
  };

  std::string head(int index) const {
    return "[" + std::to_string(index + 1) + "/" + std::to_string(fileCount_) + "] ";
  }

  std::string batchLine() const {
    const auto busy = std::count_if(running_.begin(), running_.end(), [](const Running& r) { return r.index >= 0; });
    return "batch: " + std::to_string(done_) + " of " + std::to_string(fileCount_) + " files done, " +
           std::to_string(busy) + " running";
  }

  // Once a write failed (a reader that went away: EPIPE) nothing more is written.
  bool silenced() const { return std::ferror(out_) != 0; }

  void printLine(const std::string& text) {
    if (silenced()) return;
    eraseBlock();
    std::fprintf(out_, "%s\n", raw::printable(text).c_str());
    if (live_) redraw(true);
    std::fflush(out_);
  }

  // Back to the block's first line, erasing it and all below.
  void eraseBlock() {
    if (blockLines_ == 0) return;
    std::fputc('\r', out_);
    if (blockLines_ > 1) std::fprintf(out_, "\x1b[%zuA", blockLines_ - 1);
    std::fputs("\x1b[J", out_);
    blockLines_ = 0;
  }

  // The running files in input order, then the batch line; the cursor stays at
  // the end of the last line so that the next redraw finds the block above it.
  void redraw(bool force) {
    if (!live_ || silenced()) return;
    const auto now = std::chrono::steady_clock::now();
    if (!force && now - lastDraw_ < RedrawInterval) return;
    lastDraw_ = now;
    std::vector<const Running*> files;
    for (const Running& r : running_) {
      if (r.index >= 0) files.push_back(&r);
    }
    std::sort(files.begin(), files.end(), [](const Running* a, const Running* b) { return a->index < b->index; });
    const std::size_t width = terminalColumns(out_);
    std::string block;
    for (const Running* r : files) {
      std::string line = raw::printable(fileProgressLine(r->index, fileCount_, settings_.rawFiles[std::size_t(r->index)],
                                                         r->position, r->total, keptText(r->kept, settings_), r->message));
      fitLine(line, width, 0);
      block += line + "\n";
    }
    std::string last = batchLine();
    fitLine(last, width, 0);
    block += last;
    eraseBlock();
    std::fputs(block.c_str(), out_);
    blockLines_ = files.size() + 1;
    std::fflush(out_);
  }

  const ConversionSettings& settings_;
  std::FILE* out_;
  const bool live_;
  const int fileCount_;
  std::mutex mutex_;
  std::vector<Running> running_;  // by worker
  int done_ = 0;
  std::size_t blockLines_ = 0;
  std::chrono::steady_clock::time_point lastDraw_;
};

// The run status of one file's run: everything goes to the shared console.
class FileStatus final : public RunStatus {
 public:
  FileStatus(ParallelConsole& console, int worker, const ConversionSettings& settings)
      : console_(console), worker_(worker), settings_(settings) {
    shareStopFlag(ConsoleHost::interruptFlag());  // a stop stops every file of the batch
  }

  void enterRunningState() override {}
  void updateEnabledState() override {}
  bool exchangeSettings() override { return true; }
  std::string destinationText() override { return settings_.commandLinePath; }
  void setBatchProgress(int filesDone, int) override { filesDone_ = filesDone; }
  void setFileProgress(int position, int total, const std::string&) override {
    console_.progress(worker_, position, total, kept_);
    pumpMessages();
  }
  void showMessage(const std::string& text) override {
    if (text != IdleMessage) console_.fileMessage(worker_, text);
  }
  void showAlert(const std::string& text) override { console_.ownLine("quillon: " + text); }
  void showNotice(const std::string& text) override { console_.ownLine("quillon: warning: " + text); }
  void pumpMessages() override {}
  void showBinSize(const std::string&) override {}
  void endDialog() override {}  // one file's run ending is no stop of the batch
  void showSpectraKept(const Kept& kept) override { kept_ = kept; }
  MessageSink& messages() override { return console_; }

  // The files the run reported done at its end: 0 of its one file when it
  // stopped or a setting ended it, 1 otherwise.
  int filesDone() const { return filesDone_; }
  const Kept& kept() const { return kept_; }

 private:
  ParallelConsole& console_;
  const int worker_;
  const ConversionSettings& settings_;
  int filesDone_ = 0;
  Kept kept_{};
};

class Scheduler {
 public:
  Scheduler(const ConversionSettings& settings, ParallelConsole& console, const ReaderFactory& makeReader)
      : settings_(settings),
        console_(console),
        makeReader_(makeReader),
        inputs_(std::make_shared<const FileIdentities>(fileIdentities(settings.rawFiles))),
        results_(settings.rawFiles.size()) {}

  void work(int worker) {
    while (const std::optional<std::size_t> index = claim()) convert(worker, *index);
  }

  RunOutcome outcome() {
    RunOutcome outcome;
    outcome.binSize = settings_.binSize;
    for (std::optional<RunOutcome>& result : results_) {
      if (!result) continue;  // never begun: files are begun in input order, so the rest are not either
      outcome.stopped = outcome.stopped || result->stopped;
      outcome.failed = outcome.failed || result->failed;
      outcome.binSize = result->binSize;
      for (FileOutcome& file : result->files) outcome.files.push_back(std::move(file));
    }
    return outcome;
  }

 private:
  // The next file in input order, unless the batch was stopped or ended.
  std::optional<std::size_t> claim() {
    std::lock_guard lock(mutex_);
    if (ended_ || ConsoleHost::interruptRequested() || next_ >= results_.size()) return std::nullopt;
    return next_++;
  }

  void convert(int worker, std::size_t index) {
    const std::string& input = settings_.rawFiles[index];
    ConversionSettings one = settings_;
    one.rawFiles = {input};
    one.otherInputs = inputs_;  // no output may overwrite another file of the batch
    FileStatus status(console_, worker, one);
    console_.started(worker, static_cast<int>(index));
    RunOutcome result;
    bool endsBatch = false;
    try {
      result = runConversion(one, status, makeReader_);
      // A setting that failed the file before its end ends the batch, as in a run of the whole batch.
      endsBatch = result.failed && !result.stopped && status.filesDone() < 1;
    } catch (const std::exception& e) {  // a run catches its file's errors; this is anything beyond them
      result = failedFile(input, e.what());
    }
    if (result.files.empty()) result = failedFile(input, "nothing converted");
    console_.ended(worker, static_cast<int>(index), result.files[0], status.kept());
    std::lock_guard lock(mutex_);
    ended_ = ended_ || endsBatch;
    results_[index] = std::move(result);
  }

  RunOutcome failedFile(const std::string& input, const std::string& cause) {
    RunOutcome result;
    result.failed = true;
    result.binSize = settings_.binSize;
    FileOutcome& file = result.files.emplace_back();
    file.rawFile = input;
    file.error = cause;
    console_.ownLine("quillon: Cannot convert " + input + ": " + cause);
    return result;
  }

  const ConversionSettings& settings_;
  ParallelConsole& console_;
  const ReaderFactory& makeReader_;
  const std::shared_ptr<const FileIdentities> inputs_;  // looked up once for every run
  std::mutex mutex_;
  std::size_t next_ = 0;
  bool ended_ = false;
  std::vector<std::optional<RunOutcome>> results_;
};

}  // namespace

int workerCount(int requested, std::size_t fileCount) {
  std::size_t workers = requested > 0 ? std::size_t(requested) : std::max(1u, std::thread::hardware_concurrency());
  return static_cast<int>(std::max<std::size_t>(1, std::min(workers, fileCount)));
}

RunOutcome convertInParallel(const ConversionSettings& settings, int workers, std::FILE* out, bool live,
                             const ReaderFactory& makeReader) {
  const int fileCount = static_cast<int>(settings.rawFiles.size());
  ParallelConsole console(settings, out, live, fileCount, workers);
  Scheduler scheduler(settings, console, makeReader);
  std::vector<std::thread> threads;
  for (int worker = 1; worker < workers; ++worker) threads.emplace_back([&scheduler, worker] { scheduler.work(worker); });
  scheduler.work(0);
  for (std::thread& thread : threads) thread.join();
  console.finish();
  return scheduler.outcome();
}

}  // namespace quillon
