#include "engine/mzml_export.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/output_names.h"
#include "mzml/mzml_writer.h"

namespace quillon {
namespace {

constexpr const char* SoftwareVersion = "2.28";
constexpr int ProgressEvery = 64;
// Encoding (deflate above all) is most of a spectrum's cost: it runs on a pool
// of one thread per core, capped so memory stays a few spectra per thread.
constexpr unsigned MaxEncoders = 8;
constexpr std::size_t SmallSpectrum = 64;  // peaks

unsigned coresAvailable() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
  return std::max(1u, std::thread::hardware_concurrency());
}

// The input's SHA-1 on a thread of its own, while the spectra are written.
class SourceHashing {
 public:
  explicit SourceHashing(const std::string& path)
      : sha1_(promise_.get_future().share()), thread_([this, path] {
          try {
            promise_.set_value(sha1OfFile(path, &cancel_));
          } catch (...) {
            promise_.set_exception(std::current_exception());
          }
        }) {}
  ~SourceHashing() {
    cancel_ = true;
    thread_.join();
  }
  SourceHashing(const SourceHashing&) = delete;
  SourceHashing& operator=(const SourceHashing&) = delete;

  const std::shared_future<std::string>& sha1() const { return sha1_; }

 private:
  std::promise<std::string> promise_;
  std::shared_future<std::string> sha1_;
  std::atomic<bool> cancel_{false};
  std::thread thread_;  // last: starts once the rest is there
};

// A scan between the reading thread and the writing one.
struct SpectrumSlot {
  ScanDetails details;
  PeakArray peaks;
  long index = 0;
  std::string id, parentId;
  std::string text;
  bool encoded = false;
};

// The reading thread fills a ring of slots in list order; the encoders take
// them in that order and finish in any; the writing thread writes each slot
// once it is encoded, in list order, and frees it for the reader. A thread is
// woken only when what it waits for is there: with many small spectra the
// hand-overs would cost more than the encoding. The first error of an encoder
// or of the writer ends every thread and waits for the reader to raise it.
class EncodingPipeline {
 public:
  EncodingPipeline(MzmlWriter& writer, const MzmlOptions& options, unsigned encoders)
      : writer_(writer), slots_(4 * encoders + 4) {
    try {
      for (unsigned i = 0; i < encoders; ++i) encoders_.emplace_back([this, options] { encode(options); });
      writing_ = std::thread([this] { write(); });
    } catch (...) {
      end(false);
      throw;
    }
  }
  ~EncodingPipeline() { end(false); }
  EncodingPipeline(const EncodingPipeline&) = delete;
  EncodingPipeline& operator=(const EncodingPipeline&) = delete;

  // Reader: the next slot to fill, as its last scan left it; nullptr once an
  // encoder or the writer failed.
  SpectrumSlot* nextFree() {
    std::unique_lock lock(mutex_);
    if (!failed_ && filled_ - written_ == slots_.size()) {
      readerWaiting_ = true;
      freed_.wait(lock, [this] { return failed_ || filled_ - written_ < slots_.size(); });
      readerWaiting_ = false;
    }
    return failed_ ? nullptr : &slots_[filled_ % slots_.size()];
  }
  // Reader: hands the slot nextFree gave over, its text made already when `encoded`.
  void push(bool encoded) {
    bool wakeEncoder = false, wakeWriter = false;
    {
      std::lock_guard lock(mutex_);
      slots_[filled_ % slots_.size()].encoded = encoded;
      wakeEncoder = !encoded && idleEncoders_ > 0;
      wakeWriter = encoded && writerWaiting_ && filled_ == written_;
      ++filled_;
      skipEncoded();
    }
    if (wakeEncoder) toEncode_.notify_one();
    if (wakeWriter) encoded_.notify_one();
  }
  // Waits for every slot handed over to be written (or, when not `whole`,
  // ends at once); raises the first error of an encoder or of the writer.
  void finish(bool whole) {
    end(whole);
    if (error_) std::rethrow_exception(error_);
  }
  // Ends at once, for an error of the reader's own.
  void abandon() { end(false); }

 private:
  void end(bool whole) {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
      if (!whole) failed_ = true;
    }
    toEncode_.notify_all();
    encoded_.notify_all();
    freed_.notify_all();
    for (std::thread& t : encoders_) {
      if (t.joinable()) t.join();
    }
    if (writing_.joinable()) writing_.join();
  }

  void fail(std::exception_ptr error) {
    {
      std::lock_guard lock(mutex_);
      if (!error_) error_ = std::move(error);
      failed_ = true;
    }
    toEncode_.notify_all();
    encoded_.notify_all();
    freed_.notify_all();
  }

  // Keeps the next slot to claim off those the reader encoded: the writer then
  // never passes it, and its slot holds what it numbers.
  void skipEncoded() {
    while (claimed_ < filled_ && slots_[claimed_ % slots_.size()].encoded) ++claimed_;
  }

  // The next slot for an encoder; None at the end.
  std::size_t claim(std::unique_lock<std::mutex>& lock) {
    for (;;) {
      if (failed_) return None;
      if (claimed_ < filled_) {
        const std::size_t at = claimed_++;
        skipEncoded();
        return at;
      }
      if (closed_) return None;
      ++idleEncoders_;
      toEncode_.wait(lock);
      --idleEncoders_;
    }
  }

  void encode(const MzmlOptions& options) {
    try {
      MzmlSpectrumEncoder encoder(options);
      for (;;) {
        std::size_t at;
        {
          std::unique_lock lock(mutex_);
          at = claim(lock);
        }
        if (at == None) return;
        SpectrumSlot& slot = slots_[at % slots_.size()];
        encoder.encode(slot.details, slot.peaks, slot.index, slot.id, slot.parentId, slot.text);
        bool wakeWriter = false;
        {
          std::lock_guard lock(mutex_);
          slot.encoded = true;
          wakeWriter = writerWaiting_ && at == written_;
        }
        if (wakeWriter) encoded_.notify_one();
      }
    } catch (...) {
      fail(std::current_exception());
    }
  }

  void write() {
    try {
      for (;;) {
        SpectrumSlot* slot = nullptr;
        {
          std::unique_lock lock(mutex_);
          auto ready = [this] {
            return failed_ || (written_ < filled_ && slots_[written_ % slots_.size()].encoded) ||
                   (closed_ && written_ == filled_);
          };
          if (!ready()) {
            writerWaiting_ = true;
            encoded_.wait(lock, ready);
            writerWaiting_ = false;
          }
          if (failed_ || written_ == filled_) return;
          slot = &slots_[written_ % slots_.size()];
        }
        writer_.add(slot->id, slot->text);
        bool wakeReader = false;
        {
          std::lock_guard lock(mutex_);
          ++written_;
          wakeReader = readerWaiting_;
        }
        if (wakeReader) freed_.notify_one();
      }
    } catch (...) {
      fail(std::current_exception());
    }
  }

  static constexpr std::size_t None = static_cast<std::size_t>(-1);

  MzmlWriter& writer_;
  std::vector<SpectrumSlot> slots_;
  std::mutex mutex_;
  std::condition_variable toEncode_, encoded_, freed_;
  std::size_t filled_ = 0;   // slots handed over by the reader
  std::size_t claimed_ = 0;  // of them, taken by an encoder or encoded by the reader
  std::size_t written_ = 0;  // of them, written and free again
  unsigned idleEncoders_ = 0;
  bool writerWaiting_ = false, readerWaiting_ = false;
  bool closed_ = false;  // the reader hands over nothing more
  bool failed_ = false;  // every thread ends now
  std::exception_ptr error_;
  std::vector<std::thread> encoders_;
  std::thread writing_;
};

}  // namespace

bool exportMzml(const ConversionSettings& s, RawFileReader& reader, RunStatus& status, StagedOutputs& staged,
                const std::string& rawFile, ScanLedger& ledger) {
  const std::string base = baseNameOf(rawFile);
  staged.stage(OutMzml, OutputKinds[OutMzml].suffix[FormText]);
  status.showMessage(base + "   Writing mzML");
  SourceHashing hashing(rawFile);  // its result goes into the file level: its place is held meanwhile
  const int last = reader.scanCount();
  MzmlRun run;
  run.id = base;
  run.sourcePath = std::filesystem::absolute(rawFile).lexically_normal().string();  // its location is a file URI
  run.format = reader.fileFormat();
  run.instrument = reader.instrumentInfo();
  run.creationDate = reader.creationDate();
  run.softwareVersion = SoftwareVersion;
  run.pendingSourceSha1 = hashing.sha1();
  // The list announces its count before its spectra: the scans are counted first.
  for (int scan = reader.nextScan(0); scan >= 1 && scan <= last; scan = reader.nextScan(scan)) {
    if (run.spectrumCount == 0) run.firstNativeId = reader.nativeId(scan);
    ++run.spectrumCount;
  }
  const MzmlOptions options{s.mzmlZlib != 0, s.mzmlNumpress != 0};
  MzmlWriter writer(staged.target(OutMzml), options);
  writer.begin(run);
  const KeptCounts none{};
  long written = 0;
  {
    EncodingPipeline pipeline(writer, options, std::min(coresAvailable(), MaxEncoders));
    MzmlSpectrumOrder order;
    MzmlSpectrumEncoder ownEncoder(options);
    try {
      for (int scan = reader.nextScan(0); scan >= 1 && scan <= last; scan = reader.nextScan(scan)) {
        if (status.stopRequested()) break;
        SpectrumSlot* slot = pipeline.nextFree();
        if (slot == nullptr) break;  // an encoder or the writer failed: finish() raises its error
        reader.scanDetails(scan, slot->details);
        reader.peakList(scan, slot->peaks);
        slot->index = order.next(slot->details, slot->id, slot->parentId);
        // A small spectrum costs less to encode here than to hand to another thread.
        const bool small = slot->peaks.size() < SmallSpectrum;
        if (small) ownEncoder.encode(slot->details, slot->peaks, slot->index, slot->id, slot->parentId, slot->text);
        pipeline.push(small);
        ++written;
        if (written % ProgressEvery == 0) status.setFileProgress(scan, last, base + " mzML", none);
      }
    } catch (...) {
      pipeline.abandon();  // the reader's error is the one to report
      throw;
    }
    pipeline.finish(written == run.spectrumCount);
  }
  if (written < run.spectrumCount) {  // stopped: not a whole document
    staged.drop(OutMzml);
    return false;
  }
  writer.finish();
  ledger.mzmlWritten += written;
  return true;
}

}  // namespace quillon
