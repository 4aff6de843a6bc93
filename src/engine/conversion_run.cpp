// The batch: per RAW file the MSMAT survey, then one walk over the scans that
// feeds every output (the spectrum files with buffers flushed at 100 spectra,
// the MGF, the mzML, the MSMAT rows and the report), and the end-of-file write;
// the files shared among a few workers.
#include "engine/conversion_run.h"

#include <sys/stat.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <chrono>
#include <exception>
#include <mutex>
#include <new>
#include <set>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "base/usable_cores.h"
#include "engine/bounds.h"
#include "engine/convert_scan.h"
#include "engine/ms1_averaging.h"
#include "engine/msmat_sink.h"
#include "engine/mzml_sink.h"
#include "engine/ordered_pool.h"
#include "engine/output_names.h"
#include "engine/report_feed.h"
#include "engine/scan_feed.h"
#include "engine/spectrum_outputs.h"
#include "engine/staged_outputs.h"
#include "spectra/spectrum_file_writer.h"

namespace quillon {
namespace {

using bounds::FlushSize;
using bounds::HandOverPeaks;
using bounds::MinScansForReadingThread;

// Once everything before a scan read alone is written, the heap its records
// and read-ahead took is free but still held (the heap is kept for blocks
// made over and over): given back now, it is not held beside the large scan.
void giveBackFreedMemory() {
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}

std::string failureText(const std::string& rawFile, std::string_view cause) {
  if (cause.starts_with(rawFile)) return "Cannot convert " + std::string(cause);
  return "Cannot convert " + rawFile + ": " + std::string(cause);
}

// Keeps the RAW file open for one file's processing and closes it whatever way
// that processing ends.
class OpenRawFile {
 public:
  OpenRawFile(RawFileReader& reader, const std::string& path) : reader_(reader) {
    const int status = reader_.openFile(path);
    open_ = true;
    try {
      if (status == 0) reader_.selectStream(0, 1);
    } catch (...) {  // no destructor runs for a constructor that throws
      closeQuietly();
      throw;
    }
  }
  ~OpenRawFile() { closeQuietly(); }
  OpenRawFile(const OpenRawFile&) = delete;
  OpenRawFile& operator=(const OpenRawFile&) = delete;
  void close() {
    open_ = false;
    reader_.closeFile();
  }

 private:
  void closeQuietly() {
    if (!open_) return;
    open_ = false;
    try {
      reader_.closeFile();
    } catch (...) {  // the error that brought us here is the one to report
    }
  }

  RawFileReader& reader_;
  bool open_ = false;
};

// One file's conversion: the settings as the host handed them over, the reader,
// the buffers and the writer.
class FileConversion {
 public:
  FileConversion(const ConversionSettings& s, RunStatus& status, std::unique_ptr<RawFileReader> reader,
                 const FileIdentities& inputs, WorkerPool& workers);
  FileOutcome run(const std::string& rawFile);

 private:
  FileEnd convertTimed(FileOutcome& file);
  void abandonFile(FileOutcome& file, const std::string& cause, const std::string& alert);
  FileEnd convertFile(FileOutcome& file);
  // The MSMAT file's survey and header: null when no row is to come, its
  // outcome in `file` then. `stopped` set when a stop came in the survey.
  std::unique_ptr<MsmatSink> beginMsmat(StagedOutputs& staged, const std::string& base, FileOutcome& file,
                                        bool& stopped);
  // Its outcome, once the walk is over (`stopped`: before its end).
  void endMsmat(StagedOutputs& staged, const MsmatResult& result, FileOutcome& file);
  // The walk over the scans, feeding the spectrum files, the MGF file and the
  // report (`spectra`) and the mzML file; false when a stop ended it.
  bool convertScans(StagedOutputs& staged, const std::string& base, FileOutcome& file, bool spectra, bool mzml,
                    MsmatSink* msmat);
  bool scanLoop(ScanContext& ctx, int lastScan, const std::string& base, FileOutcome& file, bool spectra,
                MzmlSink* mzml, MsmatSink* msmat);
  void flushFullBuffers(const std::string& base, FileOutcome& file);
  // Hands every buffer holding records over to the stage.
  void handOverAll(const std::string& base, FileOutcome& file);
  void reportNotices(FileOutcome& file);
  void refuseOverwritingInputs(const std::string& base) const;
  std::string outputFolder() const;

  const ConversionSettings s_;
  RunStatus& status_;
  std::unique_ptr<RawFileReader> readerOwner_;
  RawFileReader& reader_;
  std::array<SpectrumCollection, OutputKindCount> buffers_;
  double binSize_;  // the MSMAT bin size in force: the settings' until the branch applies its text
  const FileIdentities& inputs_;  // the batch's input files
  WorkerPool& workers_;           // the batch's
  SpectrumOutputs outputs_{s_, workers_};  // full buffers are written while the next are read
  std::unique_ptr<ReportFeed> report_;  // the current RAW file's report, when asked for
};

FileConversion::FileConversion(const ConversionSettings& s, RunStatus& status, std::unique_ptr<RawFileReader> reader,
                               const FileIdentities& inputs, WorkerPool& workers)
    : s_(withReportSubject(s)),
      status_(status),
      readerOwner_(std::move(reader)),
      reader_(*readerOwner_),
      binSize_(s.binSize),
      inputs_(inputs),
      workers_(workers) {}

FileOutcome FileConversion::run(const std::string& rawFile) {
  FileOutcome file;
  file.rawFile = rawFile;
  file.end = convertTimed(file);
  return file;
}

FileEnd FileConversion::convertTimed(FileOutcome& file) {
  const auto start = std::chrono::steady_clock::now();
  FileEnd end = FileEnd::Failed;
  try {
    end = convertFile(file);
  } catch (const AverageWidthError& e) {
    abandonFile(file, e.what(), e.what());
    end = FileEnd::EndsBatch;
  } catch (const std::bad_alloc&) {
    // Named as the user would understand it, not as "std::bad_alloc".
    const std::string cause = "not enough memory to convert it";
    abandonFile(file, cause, failureText(file.rawFile, cause));
  } catch (const std::exception& e) {
    if (status_.stopRequested()) {  // stopped before any output: nothing kept, nothing failed
      abandonFile(file, "stopped before any output was written", {});
      file.stopped = true;
      end = FileEnd::Stopped;
    } else {
      abandonFile(file, e.what(), failureText(file.rawFile, e.what()));
    }
  }
  file.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return end;
}

// The file's outputs are gone by now (never renamed into place); say why.
void FileConversion::abandonFile(FileOutcome& file, const std::string& cause, const std::string& alert) {
  file.converted = false;
  file.error = cause;
  file.ledger = {};
  file.partialFiles.clear();
  file.msmatRows = -1;
  file.reportFile.clear();
  file.mzqcFile.clear();
  file.reportValues.reset();
  for (SpectrumCollection& buffer : buffers_) buffer.clear();
  if (!alert.empty()) status_.showAlert(alert);
}

// An output whose final name is a file of the batch (also through a link)
// would destroy an input: such a file is refused before any work.
void FileConversion::refuseOverwritingInputs(const std::string& base) const {
  for (const std::string& name : outputNames(s_, outputFolder(), base)) {
    struct stat info {};
    if (::stat(name.c_str(), &info) != 0) continue;
    const std::pair<std::uint64_t, std::uint64_t> id{info.st_dev, info.st_ino};
    if (inputs_.count(id) > 0)
      throw OutputError("its output " + name + " is an input of this batch and would be overwritten");
  }
}

FileEnd FileConversion::convertFile(FileOutcome& file) {
  const std::string base = baseNameOf(file.rawFile);
  refuseOverwritingInputs(base);
  reader_.setStopFlag(&status_.stopFlag());  // unpacking a large input stops too
  reader_.hashInput(writes(s_, OutMzml));     // the mzML names the input's checksum
  OpenRawFile raw(reader_, file.rawFile);
  reportNotices(file);
  for (SpectrumCollection& buffer : buffers_) buffer.clear();
  StagedOutputs staged(outputFolder(), base);
  report_ = s_.writeReport ? std::make_unique<ReportFeed>() : nullptr;
  bool stoppedInMsmat = false;
  std::unique_ptr<MsmatSink> msmat;
  if (s_.outputMsmat && !s_.reportOnly) msmat = beginMsmat(staged, base, file, stoppedInMsmat);
  const bool spectra = anySpectrumOutput(s_) || report_ || writes(s_, OutMgf);
  const bool mzml = writes(s_, OutMzml);
  bool stoppedInWalk = false;
  if (!stoppedInMsmat && (spectra || mzml || msmat))
    stoppedInWalk = !convertScans(staged, base, file, spectra, mzml, msmat.get());
  if (msmat) endMsmat(staged, msmat->finish(stoppedInWalk || status_.stopRequested()), file);
  reportNotices(file);
  const bool stopped = status_.stopRequested() || stoppedInMsmat || stoppedInWalk;
  if (!stopped) {
    for (std::string& warning : ledgerWarnings(file.rawFile, file.ledger, s_)) {
      status_.showNotice(warning);
      file.notices.push_back(std::move(warning));
    }
  }
  if (report_ && !stoppedInMsmat) {
    std::string problem = report_->write(staged, s_, reader_, file, stopped);
    if (!problem.empty()) {
      status_.showNotice(problem);
      file.notices.push_back(std::move(problem));
    }
  }
  raw.close();
  // A stop keeps what was converted, but never in place of an earlier complete file.
  if (stopped) {
    file.partialFiles = staged.commitBesideEarlier();
  } else {
    staged.commit();
  }
  if (report_) report_->committed(staged, file);
  file.converted = file.error.empty();
  file.stopped = stopped;
  if (stopped) return FileEnd::Stopped;
  return file.converted ? FileEnd::Converted : FileEnd::Failed;
}

// A stop in the survey ends the RAW file at once, before any spectrum file is begun.
std::unique_ptr<MsmatSink> FileConversion::beginMsmat(StagedOutputs& staged, const std::string& base,
                                                      FileOutcome& file, bool& stopped) {
  const std::string& name = staged.stage(OutMsmat, OutputKinds[OutMsmat].suffix[FormText]);
  auto sink = std::make_unique<MsmatSink>(s_, binSize_, reader_, status_, base, name);
  binSize_ = sink->result().binSize;
  file.binSize = binSize_;
  stopped = sink->result().end == MsmatEnd::StoppedInSurvey;
  if (sink->wantsRows()) return sink;
  endMsmat(staged, sink->result(), file);
  return nullptr;
}

void FileConversion::endMsmat(StagedOutputs& staged, const MsmatResult& result, FileOutcome& file) {
  file.msmatRows = result.rows;
  const bool stopped = result.end == MsmatEnd::StoppedInSurvey || result.end == MsmatEnd::StoppedInRows;
  if (result.rows < 0 || stopped) {
    staged.drop(OutMsmat);
    file.msmatRows = -1;
  }
  if (result.end == MsmatEnd::Failed)
    file.error = result.error.empty() ? "MSMAT file not written" : result.error;
  if (result.end == MsmatEnd::Completed && result.rows < 0)
    file.error = "MSMAT file not written: no bin or no MS1 scan in the retention-time window";
}

bool FileConversion::convertScans(StagedOutputs& staged, const std::string& base, FileOutcome& file, bool spectra,
                                  bool mzml, MsmatSink* msmat) {
  buildRunHeader(reader_.creationDate(), runHeaderOptions(s_), buffers_);
  if (spectra) outputs_.create(staged, buffers_[OutMs1], file.rawFile);
  ScanContext ctx{s_, reader_, buffers_, s_.scanFilters(), reader_.upperMassLimit(), nullptr, {}, {}};
  const int lastScan = reader_.scanCount();
  Ms1Averaging averaging(s_, reader_);
  if (spectra && s_.outputMs1 && s_.averageScans && !s_.reportOnly) {
    status_.showMessage("Determining Average Scan boundaries.");
    if (!averaging.collectMs1Scans(lastScan, status_.stopFlag())) return false;  // the files keep their headers
    ctx.averaging = &averaging;
  }
  std::unique_ptr<MzmlSink> mzmlSink;
  // The spectrum files' writing stage has a thread: then the walk writes the mzML itself.
  if (mzml) mzmlSink = std::make_unique<MzmlSink>(s_, reader_, staged, file.rawFile, workers_, !spectra);
  // A write that failed first is the error to report, as when writes were inline.
  bool whole = false;
  outputs_.whileWalking([&] { whole = scanLoop(ctx, lastScan, base, file, spectra, mzmlSink.get(), msmat); });
  if (spectra) {
    status_.showMessage(base + "   Writing all buffers");
    for (int kind = 0; kind < OutputKindCount; ++kind)
      outputs_.write(static_cast<OutputKind>(kind), buffers_[kind], file.ledger);
  }
  if (!mzmlSink) return whole;
  status_.showMessage(base + "   Writing mzML");
  return mzmlSink->finish(file.ledger);
}

bool FileConversion::scanLoop(ScanContext& ctx, int lastScan, const std::string& base, FileOutcome& file,
                              bool spectra, MzmlSink* mzml, MsmatSink* msmat) {
  KeptCounts& kept = file.kept;
  // The averaging reads the file while converting, so it keeps one thread; so
  // does a walk too short to gain from a second.
  const bool ownThread = ctx.averaging == nullptr && lastScan >= MinScansForReadingThread;
  const ScanReading reading{s_, ctx.filters, ctx.averaging != nullptr, report_ != nullptr,
                            s_.outputMgf != 0 && !s_.reportOnly, mzml != nullptr, msmat != nullptr,
                            spectra || msmat != nullptr};
  ScanFeed feed(reader_, reading, s_.rtMin, s_.rtMax, lastScan, ownThread, &status_.stopFlag(), &workers_);
  ctx.readerThread = feed.readerThread();
  for (;;) {
    FedScan& step = feed.next();
    if (step.place == FedScan::Place::End) {
      if (step.error) std::rethrow_exception(step.error);
      return true;
    }
    if (step.place == FedScan::Place::Drain) {  // a scan to be read alone comes next
      handOverAll(base, file);
      outputs_.waitUntilWritten();
      giveBackFreedMemory();
      continue;
    }
    status_.setFileProgress(step.read.scan, lastScan, base, kept);
    if (step.error) std::rethrow_exception(step.error);
    if (spectra) ++file.ledger.read;
    if (step.place == FedScan::Place::Outside) {
      if (spectra) ++file.ledger.outsideRetention;
      if (mzml) mzml->add(step.read, step.asRead);
      if (status_.stopRequested()) return false;
      continue;
    }
    const std::size_t peaks = step.read.hasPeaks ? step.read.peaks.size() : 0;
    const bool alone = spectra && peaks > ScanFeed::AlonePeaks;
    if (spectra) {
      if (report_) report_->scanRead(step.read);
      // The scan joins the buffers once there is room for it beside what the
      // stage has not written: two large scans are not held converted at once.
      if (alone) {
        handOverAll(base, file);
        outputs_.waitUntilWritten();
        giveBackFreedMemory();
      } else {
        outputs_.waitForRoom(buffers_, peaks);
      }
      const ScanFate fate = convertRead(ctx, step.read);
      countFate(file.ledger, step.read.info, fate);
      if (report_) report_->scanConverted(fate);
      if (fate.kept != OutputKindCount) ++kept[fate.kept];
    }
    if (msmat && step.read.info.kind == ScanKind::Ms1) msmat->scan(step.read.scan, step.read.peaks);
    // Converted, its peaks are not held while the record is written: the
    // mzML file takes them, or they go.
    if (mzml) mzml->add(step.read, step.asRead);
    if (alone) {
      PeakArray().swap(step.read.peaks);
      handOverAll(base, file);
      outputs_.waitUntilWritten();
    }
    feed.release();  // its peaks are in the buffers now: the reading may go on
    if (spectra) flushFullBuffers(base, file);
    if (status_.stopRequested()) return false;
  }
}

void FileConversion::handOverAll(const std::string& base, FileOutcome& file) {
  for (int kind = 0; kind < OutputKindCount; ++kind) {
    if (buffers_[kind].spectrumCount() == 0) continue;
    status_.showMessage(base + "   Writing " + OutputKinds[kind].name + " Buffer");
    outputs_.handOver(static_cast<OutputKind>(kind), buffers_[kind], file.ledger);
  }
}

void FileConversion::flushFullBuffers(const std::string& base, FileOutcome& file) {
  std::array<std::size_t, OutputKindCount> peaks{};
  for (int kind = 0; kind < OutputKindCount; ++kind) {
    for (const Spectrum& record : buffers_[kind].spectra()) peaks[kind] += record.peaks.size();
  }
  std::size_t held = 0;
  for (std::size_t p : peaks) held += p;
  // Over the bound, the buffer holding most goes first, whatever its count.
  const auto heaviest = static_cast<int>(std::max_element(peaks.begin(), peaks.end()) - peaks.begin());
  for (int kind = 0; kind < OutputKindCount; ++kind) {
    const bool full = buffers_[kind].spectrumCount() >= FlushSize;
    if (!full && (held < HandOverPeaks || kind != heaviest)) continue;
    status_.showMessage(base + "   Writing " + OutputKinds[kind].name + " Buffer");
    outputs_.handOver(static_cast<OutputKind>(kind), buffers_[kind], file.ledger);
  }
}

void FileConversion::reportNotices(FileOutcome& file) {
  for (std::string& notice : reader_.takeNotices()) {
    status_.showNotice(notice);
    file.notices.push_back(std::move(notice));
  }
}

std::string FileConversion::outputFolder() const { return withFolderSeparator(s_.outputDirectory); }

// Hands the batch's files out in input order to the workers as they come free.
class Scheduler {
 public:
  Scheduler(const ConversionSettings& settings, const std::atomic<bool>& stop, BatchHost& host,
            const ReaderFactory& makeReader)
      : settings_(settings),
        perFile_(withoutInputs(settings)),
        stop_(stop),
        host_(host),
        makeReader_(makeReader),
        inputs_(fileIdentities(settings.rawFiles)),
        results_(settings.rawFiles.size()) {}

  // Worker 0 is the calling thread. A worker that cannot start leaves its files
  // to the others.
  void run(int workers) {
    std::vector<std::thread> threads;
    for (int worker = 1; worker < workers && std::size_t(worker) < results_.size(); ++worker) {
      try {
        threads.emplace_back([this, worker] { work(worker); });
      } catch (const std::system_error& e) {
        host_.batchNotice("could not start worker " + std::to_string(worker + 1) + " (" + e.what() +
                          "); converting with " + std::to_string(worker));
        break;
      }
    }
    work(0);
    for (std::thread& thread : threads) thread.join();
  }

  RunOutcome outcome() {
    RunOutcome outcome;
    outcome.binSize = settings_.binSize;
    // A stop seen by the end stopped the batch, whether or not a file was left.
    outcome.stopped = stop_.load();
    for (std::optional<FileOutcome>& file : results_) {
      if (!file) break;  // never begun: files are begun in input order, so the rest are not either
      outcome.stopped = outcome.stopped || file->end == FileEnd::Stopped;
      outcome.failed = outcome.failed || file->end == FileEnd::Failed || file->end == FileEnd::EndsBatch;
      if (file->binSize) outcome.binSize = *file->binSize;
      outcome.files.push_back(std::move(*file));
    }
    return outcome;
  }

 private:
  void work(int worker) {
    while (const std::optional<std::size_t> index = claim()) convert(worker, *index);
  }

  // The next file in input order, unless the batch was stopped or ended.
  std::optional<std::size_t> claim() {
    std::lock_guard lock(mutex_);
    if (ended_ || stop_.load() || next_ >= results_.size()) return std::nullopt;
    return next_++;
  }

  void convert(int worker, std::size_t index) {
    const std::string& input = settings_.rawFiles[index];
    RunStatus& status = host_.fileStarted(worker, static_cast<int>(index));
    FileOutcome file = convertFile(perFile_, input, inputs_, status, makeReader_, &workers_);
    // A stop that came while the file converted ends the batch after it.
    if (file.end == FileEnd::Converted && status.stopRequested()) file.end = FileEnd::Stopped;
    host_.fileEnded(worker, static_cast<int>(index), file);
    std::lock_guard lock(mutex_);
    ended_ = ended_ || file.end == FileEnd::EndsBatch;
    results_[index] = std::move(file);
  }

  // Each file's conversion takes its own copy of the settings: without the
  // batch's list, so that a batch of many files copies it once, not once a file.
  static ConversionSettings withoutInputs(ConversionSettings s) {
    s.rawFiles.clear();
    return s;
  }

  const ConversionSettings& settings_;
  const ConversionSettings perFile_;
  const std::atomic<bool>& stop_;
  BatchHost& host_;
  const ReaderFactory& makeReader_;
  const FileIdentities inputs_;  // looked up once for every file
  WorkerPool workers_{usableCores()};  // every file's, while the batch runs
  std::mutex mutex_;
  std::size_t next_ = 0;
  bool ended_ = false;
  std::vector<std::optional<FileOutcome>> results_;
};

}  // namespace

FileIdentities fileIdentities(const std::vector<std::string>& files) {
  FileIdentities ids;
  for (const std::string& file : files) {
    struct stat info {};
    if (::stat(file.c_str(), &info) == 0) ids.insert({info.st_dev, info.st_ino});
  }
  return ids;
}

FileOutcome convertFile(const ConversionSettings& settings, const std::string& rawFile,
                        const FileIdentities& batchInputs, RunStatus& status, const ReaderFactory& makeReader,
                        WorkerPool* workers) {
  try {
    std::optional<WorkerPool> own;
    if (workers == nullptr) workers = &own.emplace(usableCores());
    FileConversion conversion(settings, status, makeReader(), batchInputs, *workers);
    return conversion.run(rawFile);
  } catch (const std::exception& e) {  // no reader, no memory for the buffers: nothing was begun
    FileOutcome file;
    file.rawFile = rawFile;
    file.error = e.what();
    status.showAlert(failureText(rawFile, file.error));
    return file;
  }
}

RunOutcome runBatch(const ConversionSettings& settings, int workers, const std::atomic<bool>& stop,
                    BatchHost& host, const ReaderFactory& makeReader) {
  if (!settings.rawFiles.empty()) {
    if (std::string refused = noOutputKindProblem(settings); !refused.empty()) {
      RunOutcome outcome;  // nothing is begun with settings the command line would refuse
      outcome.refused = std::move(refused);
      outcome.failed = true;
      outcome.binSize = settings.binSize;
      return outcome;
    }
  }
  Scheduler scheduler(settings, stop, host, makeReader);
  scheduler.run(workers);
  return scheduler.outcome();
}

}  // namespace quillon
