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

#include "base/usable_cores.h"
#include "base/version.h"
#include "engine/convert_scan.h"
#include "engine/ordered_pool.h"
#include "engine/output_names.h"
#include "mzml/mzml_writer.h"

namespace quillon {
namespace {

constexpr const char* SoftwareVersion = Version;
// Encoding (deflate above all) is most of a spectrum's cost: it runs on a pool
// of one thread per core, capped so memory stays a few spectra per thread.
constexpr unsigned MaxEncoders = 8;
constexpr std::size_t SmallSpectrum = 64;  // peaks
// Peaks in flight between reading and writing, per encoder, beside the slots'
// count: a run of large profile spectra holds a few per encoder, not a ring
// full. The ring is long, since spectra are written in order: while one encoder
// deflates a profile scan, the others go on with the tandem scans behind it. A
// slot keeps the storage of its share of the bound only, an encoder that of
// HugeSpectrum (it keeps what most spectra need).
constexpr std::size_t PeaksInFlightPerEncoder = std::size_t{1} << 18;
constexpr unsigned SlotsPerEncoder = 24;
constexpr std::size_t HugeSpectrum = std::size_t{1} << 20;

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
  Impl(const ConversionSettings& s, RawFileReader& reader, StagedOutputs& staged, const std::string& rawFile)
      : options_{s.mzmlZlib != 0, s.mzmlNumpress != 0},
        reader_(reader),
        staged_(staged),
        readerHashes_(reader.hashesInput()),
        ownEncoder_(options_) {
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
    const unsigned encoders = std::min(usableCores(), MaxEncoders);
    const std::size_t slots = SlotsPerEncoder * encoders + 4, bound = encoders * PeaksInFlightPerEncoder;
    const std::size_t kept = bound / slots;
    pipeline_ = std::make_unique<OrderedPool<SpectrumSlot>>(
        encoders, slots, bound,
        [options = options_] {
          return [encoder = std::make_shared<MzmlSpectrumEncoder>(options)](SpectrumSlot& slot) {
            slot.encode(*encoder);
            if (slot.peaks.size() > HugeSpectrum) encoder->release();
          };
        },
        [writer = writer_.get(), kept](SpectrumSlot& slot) {
          writer->add(slot.id, slot.text);
          if (slot.peaks.capacity() > kept) {
            PeakArray().swap(slot.peaks);
            std::string().swap(slot.text);
          }
        });
    if (!readerHashes_) hashing_.start(rawFile);
  }

  void add(ScanRead& read, std::unique_ptr<EncodedPeaks>& undecoded, bool asRead) {
    SpectrumSlot* slot = pipeline_->nextFree();
    if (slot == nullptr) {  // an encoder or the writer failed: its error is the one to raise
      pipeline_->finish(false);
      throw std::logic_error("the mzML pipeline ended without an error");
    }
    std::swap(slot->details, read.details);
    std::swap(slot->peaks, read.peaks);
    slot->hasAsRead = asRead;
    if (asRead) std::swap(slot->asRead, undecoded);
    const std::size_t peaks = slot->peaks.size();
    slot->index = order_.next(slot->details, slot->id, slot->parentId);
    // A small spectrum costs less to encode here than to hand to another
    // thread; with no encoder started, every spectrum is encoded here.
    const bool small = peaks < SmallSpectrum || pipeline_->workers() == 0;
    if (small) slot->encode(ownEncoder_);
    pipeline_->push(small, peaks);
    ++written_;
  }

  bool finish(ScanLedger& ledger) {
    const bool whole = written_ == spectrumCount_;
    pipeline_->finish(whole);
    pipeline_.reset();
    if (!whole) {  // stopped: not a whole document
      staged_.drop(OutMzml);
      return false;
    }
    if (readerHashes_) hashing_.give(reader_.inputSha1(nullptr));  // the walk's reading is over
    writer_->finish();
    ledger.mzmlWritten += written_;
    return true;
  }

 private:
  const MzmlOptions options_;
  RawFileReader& reader_;
  StagedOutputs& staged_;
  const bool readerHashes_;  // the reader hashes the input as it reads it
  SourceHashing hashing_;
  std::unique_ptr<MzmlWriter> writer_;
  MzmlSpectrumOrder order_;
  MzmlSpectrumEncoder ownEncoder_;
  long spectrumCount_ = 0;
  long written_ = 0;
  std::unique_ptr<OrderedPool<SpectrumSlot>> pipeline_;  // last: its threads end before the rest goes
};

MzmlSink::MzmlSink(const ConversionSettings& s, RawFileReader& reader, StagedOutputs& staged,
                   const std::string& rawFile)
    : impl_(std::make_unique<Impl>(s, reader, staged, rawFile)) {}

MzmlSink::~MzmlSink() = default;

void MzmlSink::add(ScanRead& read, std::unique_ptr<EncodedPeaks>& undecoded, bool asRead) {
  impl_->add(read, undecoded, asRead);
}

bool MzmlSink::finish(ScanLedger& ledger) { return impl_->finish(ledger); }

}  // namespace quillon
