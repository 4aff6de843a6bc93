#include "engine/mzml_sink.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <filesystem>
#include <future>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include "base/version.h"
#include "engine/bounds.h"
#include "engine/convert_scan.h"
#include "engine/ordered_pool.h"
#include "engine/output_names.h"
#include "mzml/mzml_writer.h"

namespace quillon {
namespace {

constexpr const char* SoftwareVersion = Version;
using bounds::HugeSpectrum;
using bounds::PeaksInFlightPerEncoder;
using bounds::SlotsPerEncoder;
using bounds::SmallSpectrum;

// The input's SHA-1: the reader's, of the bytes it read, once the walk is
// over; else on a thread of its own, while the spectra are written (here and
// now when no thread can start: the spectra's threads come first).
class SourceHashing {
 public:
  SourceHashing() : sha1_(promise_.get_future().share()) {}
  void give(std::string sha1) { promise_.set_value(std::move(sha1)); }
  void start(const std::string& path) {
    try {
      thread_ = std::thread([this, path] { hash(path); });
    } catch (const std::system_error&) {
      hash(path);
    }
  }
  ~SourceHashing() {
    cancel_ = true;
    if (thread_.joinable()) thread_.join();
  }
  SourceHashing(const SourceHashing&) = delete;
  SourceHashing& operator=(const SourceHashing&) = delete;

  const std::shared_future<std::string>& sha1() const { return sha1_; }

 private:
  void hash(const std::string& path) {
    try {
      promise_.set_value(sha1OfFile(path, &cancel_));
    } catch (...) {
      promise_.set_exception(std::current_exception());
    }
  }

  std::promise<std::string> promise_;
  std::shared_future<std::string> sha1_;
  std::atomic<bool> cancel_{false};
  std::thread thread_;
};

// A scan between the walk and the writing.
struct SpectrumSlot {
  ScanDetails details;
  PeakArray peaks;
  // The peaks as the file gave them, when the reader handed them over that way
  // (decoded already): arrays in the form written are copied from them.
  std::unique_ptr<EncodedPeaks> asRead;
  bool hasAsRead = false;
  long index = 0;
  std::string id, parentId;
  std::string text;

  void encode(MzmlSpectrumEncoder& encoder) {
    const EncodedPeaks* from = hasAsRead ? asRead.get() : nullptr;
    encoder.encode(details, peaks, index, id, parentId, text, from);
    if (from != nullptr) asRead->release();  // its text is not held beside the peaks
  }
};

}  // namespace

class MzmlSink::Impl {
 public:
  Impl(const ConversionSettings& s, RawFileReader& reader, StagedOutputs& staged, const std::string& rawFile,
       WorkerPool& workers, bool writingThread)
      : options_{s.mzmlZlib != 0, s.mzmlNumpress != 0},
        reader_(reader),
        staged_(staged),
        readerHashes_(reader.hashesInput()) {
    const std::string base = baseNameOf(rawFile);
    staged.stage(OutMzml, OutputKinds[OutMzml].suffix[FormText]);
    MzmlRun run;
    run.id = base;
    run.sourcePath = std::filesystem::absolute(rawFile).lexically_normal().string();  // its location is a file URI
    run.format = reader.fileFormat();
    run.instrument = reader.instrumentInfo();
    run.creationDate = reader.creationDate();
    run.softwareVersion = SoftwareVersion;
    run.pendingSourceSha1 = hashing_.sha1();  // its result goes into the file level: its place is held meanwhile
    // The list announces its count before its spectra: the scans are counted first.
    const int last = reader.scanCount();
    for (int scan = reader.nextScan(0); scan >= 1 && scan <= last; scan = reader.nextScan(scan)) {
      if (run.spectrumCount == 0) run.firstNativeId = reader.nativeId(scan);
      ++run.spectrumCount;
    }
    spectrumCount_ = run.spectrumCount;
    writer_ = std::make_unique<MzmlWriter>(staged.target(OutMzml), options_);
    writer_->begin(run);
    // One encoder a lane, made on its first spectrum; the writing's lane, then the walk's, last.
    const unsigned encoders = bounds::mzmlEncoders(workers.threads());
    const std::size_t slots = SlotsPerEncoder * encoders + bounds::MzmlSpareSlots;
    const std::size_t bound = encoders * PeaksInFlightPerEncoder;
    kept_ = bound / slots;
    pipeline_ = std::make_unique<OrderedPool<SpectrumSlot>>(
        &workers, slots, bound, bounds::MostMzmlEncoders, [this](SpectrumSlot& slot, unsigned lane) {
          MzmlSpectrumEncoder& encoder = encoderOf(lane);
          slot.encode(encoder);
          if (slot.peaks.size() > HugeSpectrum) encoder.release();
        });
    laneEncoders_.resize(pipeline_->lanes() + 2);
    // The document's checksum is made as it is written only once the input's
    // is known: a reader that read every byte as it opened gives it now.
    if (!readerHashes_) {
      hashing_.start(rawFile);
    } else if (reader.inputHashed()) {
      hashing_.give(reader.inputSha1(nullptr));
      readerHashes_ = false;
    }
    // The document's checksum and its bytes are a large share of the work of
    // a walk that writes nothing else: there the writing has a thread of its
    // own. Started last: nothing after it may throw.
    try {
      if (writingThread) writing_ = std::thread([this] { writeAll(); });
    } catch (const std::system_error&) {  // no thread to be had: the walk writes as it goes
    }
  }

  ~Impl() {
    if (!writing_.joinable()) return;
    pipeline_->stop();  // abandoned: the writing ends at once
    writing_.join();
  }

  void add(ScanRead& read, bool asRead) {
    OrderedPool<SpectrumSlot>& pipeline = *pipeline_;
    const std::size_t peaks = read.peaks.size();
    if (!writing_.joinable()) {
      // Without a writing thread the walk writes: one spectrum a scan once it
      // is worked, and when the ring is full or too heavy, the oldest, encoding
      // it here if no worker took it (writing every one worked held the walk up
      // while the workers ran dry).
      if (SpectrumSlot* done = pipeline.ready()) writeOldest(*done);
      while (pipeline.full() || !pipeline.roomFor(peaks)) writeOldest(*pipeline.front());
    }
    SpectrumSlot* slot = pipeline.nextFree(peaks);
    if (slot == nullptr) raiseFailure();
    std::swap(slot->details, read.details);
    std::swap(slot->peaks, read.peaks);
    slot->hasAsRead = asRead;
    if (asRead) std::swap(slot->asRead, read.encoded);
    slot->index = order_.next(slot->details, slot->id, slot->parentId);
    // A small spectrum costs less to encode here than to hand to another
    // thread; with no worker to be had, every spectrum is encoded here.
    const bool small = peaks < SmallSpectrum || pipeline.lanes() == 0;
    if (small) slot->encode(encoderOf(pipeline.lanes() + 1));
    pipeline.push(small, peaks);
    ++written_;
  }

  bool finish(ScanLedger& ledger) {
    const bool whole = written_ == spectrumCount_;
    if (whole) {
      pipeline_->close();
      if (writing_.joinable()) {
        writing_.join();
        if (writingError_) std::rethrow_exception(writingError_);
      } else {
        while (SpectrumSlot* done = pipeline_->front()) writeOldest(*done);
      }
    } else if (writing_.joinable()) {
      pipeline_->stop();
      writing_.join();
    }
    pipeline_.reset();
    if (!whole) {  // stopped: not a whole document
      staged_.drop(OutMzml);
      return false;
    }
    if (readerHashes_) hashing_.give(reader_.inputSha1(nullptr));  // the walk's reading is over
    writer_->finish();
    ledger.besides[OutMzml] += written_;
    return true;
  }

 private:
  MzmlSpectrumEncoder& encoderOf(unsigned lane) {
    if (!laneEncoders_[lane]) laneEncoders_[lane] = std::make_unique<MzmlSpectrumEncoder>(options_);
    return *laneEncoders_[lane];
  }

  // The writing thread: each spectrum once worked, in order, until the end or
  // the first error, which stops the pipeline for the walk to raise.
  void writeAll() {
    try {
      while (SpectrumSlot* done = pipeline_->front()) writeOldest(*done);
    } catch (...) {
      writingError_ = std::current_exception();
      pipeline_->stop(writingError_);
    }
  }

  // The first error of an encoder or of the writing, which stopped the pipeline.
  [[noreturn]] void raiseFailure() {
    if (writing_.joinable()) writing_.join();
    if (writingError_) std::rethrow_exception(writingError_);
    if (const std::exception_ptr error = pipeline_->error()) std::rethrow_exception(error);
    pipeline_->front();  // raises a worker's error
    throw std::logic_error("the mzML pipeline stopped without an error");
  }

  void writeOldest(SpectrumSlot& slot) {
    writer_->add(slot.id, slot.text);
    if (slot.peaks.capacity() > kept_) {
      PeakArray().swap(slot.peaks);
      std::string().swap(slot.text);
    }
    pipeline_->pop();
  }

 private:
  const MzmlOptions options_;
  RawFileReader& reader_;
  StagedOutputs& staged_;
  bool readerHashes_;  // the reader hashes the input as it reads it, and has not given it yet
  SourceHashing hashing_;
  std::unique_ptr<MzmlWriter> writer_;
  MzmlSpectrumOrder order_;
  std::vector<std::unique_ptr<MzmlSpectrumEncoder>> laneEncoders_;  // a lane's, made on its first spectrum
  std::size_t kept_ = 0;  // peaks a slot keeps the storage of
  long spectrumCount_ = 0;
  long written_ = 0;
  std::unique_ptr<OrderedPool<SpectrumSlot>> pipeline_;  // its workers end before the rest goes
  std::exception_ptr writingError_;
  std::thread writing_;
};

MzmlSink::MzmlSink(const ConversionSettings& s, RawFileReader& reader, StagedOutputs& staged,
                   const std::string& rawFile, WorkerPool& workers, bool writingThread)
    : impl_(std::make_unique<Impl>(s, reader, staged, rawFile, workers, writingThread)) {}

MzmlSink::~MzmlSink() = default;

void MzmlSink::add(ScanRead& read, bool asRead) { impl_->add(read, asRead); }

bool MzmlSink::finish(ScanLedger& ledger) { return impl_->finish(ledger); }

}  // namespace quillon
