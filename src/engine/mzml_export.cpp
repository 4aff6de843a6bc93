#include "engine/mzml_export.h"

#include <exception>
#include <filesystem>
#include <thread>

#include "engine/bounded_queue.h"
#include "engine/output_names.h"
#include "mzml/mzml_arrays.h"
#include "mzml/mzml_writer.h"

namespace quillon {
namespace {

constexpr const char* SoftwareVersion = "2.28";
constexpr int ProgressEvery = 64;
// Scans read ahead of the writing thread: reading and encoding (compressing
// most of all) overlap, and memory stays a few spectra.
constexpr std::size_t ScansInFlight = 4;

// With compressed arrays the reading thread encodes those of every other scan,
// the writing thread the rest: deflating them costs more than reading them, so
// the two threads then carry about equal shares.
struct ReadScan {
  ScanDetails details;
  PeakArray peaks;
  ArrayEncoder arrays;
  bool encoded = false;
};

// Encodes and writes the scans handed over on a thread of its own; its first
// error stops it and waits in the queue.
class WritingThread {
 public:
  explicit WritingThread(MzmlWriter& writer) : writer_(writer), thread_([this] { run(); }) {}
  ~WritingThread() {
    if (thread_.joinable()) end();
  }
  WritingThread(const WritingThread&) = delete;
  WritingThread& operator=(const WritingThread&) = delete;

  BoundedQueue<ReadScan>& queue() { return scans_; }
  // Waits for what was handed over to be written; returns the thread's error.
  std::exception_ptr end() { return closeAndJoin(scans_, thread_); }

 private:
  void run() {
    consumeAll(scans_, [this](ReadScan& scan) {
      writer_.add(scan.details, scan.peaks, scan.encoded ? &scan.arrays : nullptr);
    });
  }

  MzmlWriter& writer_;
  BoundedQueue<ReadScan> scans_{ScansInFlight};
  std::thread thread_;  // last: starts once the rest is there
};

}  // namespace

bool exportMzml(const ConversionSettings& s, RawFileReader& reader, RunStatus& status, StagedOutputs& staged,
                const std::string& rawFile, ScanLedger& ledger) {
  const std::string base = baseNameOf(rawFile);
  staged.stage(OutMzml, OutputKinds[OutMzml].suffix[FormText]);
  status.showMessage(base + "   Writing mzML");
  const int last = reader.scanCount();
  MzmlRun run;
  run.id = base;
  run.sourcePath = std::filesystem::absolute(rawFile).lexically_normal().string();  // its location is a file URI
  run.format = reader.fileFormat();
  run.instrument = reader.instrumentInfo();
  run.creationDate = reader.creationDate();
  run.softwareVersion = SoftwareVersion;
  // The list announces its count before its spectra: the scans are counted first.
  for (int scan = reader.nextScan(0); scan >= 1 && scan <= last; scan = reader.nextScan(scan)) {
    if (run.spectrumCount == 0) run.firstNativeId = reader.nativeId(scan);
    ++run.spectrumCount;
  }
  run.sourceSha1 = sha1OfFile(rawFile);
  const MzmlOptions options{s.mzmlZlib != 0, s.mzmlNumpress != 0};
  const bool shareEncoding = options.zlib || options.numpress;  // plain arrays cost the reader more than they save
  MzmlWriter writer(staged.target(OutMzml), options);
  writer.begin(run);
  const KeptCounts none{};
  long written = 0;
  {
    WritingThread writing(writer);
    BoundedQueue<ReadScan>& queue = writing.queue();
    // Every path ends the writing thread first; an error of it came first.
    auto endWriting = [&writing] {
      if (const std::exception_ptr error = writing.end()) std::rethrow_exception(error);
    };
    try {
      for (int scan = reader.nextScan(0); scan >= 1 && scan <= last; scan = reader.nextScan(scan)) {
        if (status.stopRequested()) break;
        ReadScan* slot = queue.nextFree();
        if (slot == nullptr) break;  // the writing thread failed: end() raises its error
        reader.scanDetails(scan, slot->details);
        reader.peakList(scan, slot->peaks);
        slot->encoded = shareEncoding && written % 2 == 1;
        if (slot->encoded) slot->arrays.encode(slot->peaks, options);
        queue.push();
        ++written;
        if (written % ProgressEvery == 0) status.setFileProgress(scan, last, base + " mzML", none);
      }
    } catch (...) {
      writing.end();  // the reader's error is the one to report
      throw;
    }
    endWriting();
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
