#include "engine/mzml_export.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <filesystem>
#include <future>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/bounds.h"
#include "engine/ordered_pool.h"
#include "engine/output_names.h"
#include "mzml/mzml_writer.h"

namespace quillon {
namespace {

constexpr const char* SoftwareVersion = "2.28";
constexpr int ProgressEvery = 64;
using bounds::HugeSpectrum;
using bounds::PeaksInFlightPerEncoder;
using bounds::SlotsPerEncoder;
using bounds::SmallSpectrum;

// The input's SHA-1 on a thread of its own, while the spectra are written
// (here and now when no thread can start).
class SourceHashing {
 public:
  SourceHashing() : sha1_(promise_.get_future().share()) {}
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

// A scan between the reading thread and the writing one.
struct SpectrumSlot {
  ScanDetails details;
  PeakArray peaks;
  // The peaks as read, when the reader hands them over undecoded: they are
  // decoded where the spectrum is encoded, beside the reading.
  std::unique_ptr<EncodedPeaks> undecoded;
  bool decoded = true;  // false: `peaks` are still in `undecoded`
  long index = 0;
  std::string id, parentId;
  std::string text;

  void encode(MzmlSpectrumEncoder& encoder) {
    const EncodedPeaks* asRead = nullptr;
    if (!decoded) {
      undecoded->decode(peaks);
      decoded = true;
      asRead = undecoded.get();
    }
    encoder.encode(details, peaks, index, id, parentId, text, asRead);
    if (asRead != nullptr) undecoded->release();  // its text is not held beside the peaks
  }
};

}  // namespace

bool exportMzml(const ConversionSettings& s, RawFileReader& reader, RunStatus& status, StagedOutputs& staged,
                const std::string& rawFile, ScanLedger& ledger, WorkerPool& workers) {
  const std::string base = baseNameOf(rawFile);
  staged.stage(OutMzml, OutputKinds[OutMzml].suffix[FormText]);
  status.showMessage(base + "   Writing mzML");
  SourceHashing hashing;  // its result goes into the file level: its place is held meanwhile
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
    // One encoder a lane, made on its first spectrum; the last lane is this thread's.
    const unsigned encoders = bounds::mzmlEncoders(workers.threads());
    const std::size_t slots = SlotsPerEncoder * encoders + bounds::MzmlSpareSlots;
    const std::size_t bound = encoders * PeaksInFlightPerEncoder;
    const std::size_t kept = bound / slots;
    std::vector<std::unique_ptr<MzmlSpectrumEncoder>> laneEncoders(encoders + 1);
    const auto encoderOf = [&laneEncoders, &options](unsigned lane) -> MzmlSpectrumEncoder& {
      if (!laneEncoders[lane]) laneEncoders[lane] = std::make_unique<MzmlSpectrumEncoder>(options);
      return *laneEncoders[lane];
    };
    OrderedPool<SpectrumSlot> pipeline(&workers, slots, bound, bounds::MostMzmlEncoders,
                                       [&encoderOf](SpectrumSlot& slot, unsigned lane) {
                                         MzmlSpectrumEncoder& encoder = encoderOf(lane);
                                         slot.encode(encoder);
                                         if (slot.peaks.size() > HugeSpectrum) encoder.release();
                                       });
    MzmlSpectrumEncoder& ownEncoder = encoderOf(pipeline.lanes());
    // This thread writes too: the oldest spectra as they are worked, and when
    // the ring is full or too heavy, the oldest, encoding it here if no worker took it.
    const auto writeOldest = [&writer, &pipeline, kept](SpectrumSlot& slot) {
      writer.add(slot.id, slot.text);
      if (slot.peaks.capacity() > kept) {
        PeakArray().swap(slot.peaks);
        std::string().swap(slot.text);
      }
      pipeline.pop();
    };
    MzmlSpectrumOrder order;
    hashing.start(rawFile);
    try {
      for (int scan = reader.nextScan(0); scan >= 1 && scan <= last; scan = reader.nextScan(scan)) {
        if (status.stopRequested()) break;
        if (SpectrumSlot* done = pipeline.ready()) writeOldest(*done);
        while (pipeline.full()) writeOldest(*pipeline.front());
        SpectrumSlot* slot = pipeline.freeSlot();  // the scan is read before its weight is waited for
        reader.scanDetails(scan, slot->details);
        // Taken as read wherever it is encoded: arrays copied as read are the same bytes on any thread.
        slot->decoded = !reader.takePeaks(scan, slot->undecoded);
        if (slot->decoded) reader.peakList(scan, slot->peaks);
        const std::size_t peaks = slot->decoded ? slot->peaks.size() : slot->undecoded->peaks();
        slot->index = order.next(slot->details, slot->id, slot->parentId);
        // A small spectrum costs less to encode here than to hand to another
        // thread; with no worker to be had, every spectrum is encoded here.
        const bool small = peaks < SmallSpectrum || pipeline.lanes() == 0;
        if (small) slot->encode(ownEncoder);
        while (!pipeline.roomFor(peaks)) writeOldest(*pipeline.front());
        pipeline.push(small, peaks);
        ++written;
        if (written % ProgressEvery == 0) status.setFileProgress(scan, last, base + " mzML", none);
      }
      if (written == run.spectrumCount) {
        pipeline.close();
        while (SpectrumSlot* done = pipeline.front()) writeOldest(*done);
      }
    } catch (...) {
      pipeline.stop();  // the first error, the reader's or an encoder's, is the one to report
      throw;
    }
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
