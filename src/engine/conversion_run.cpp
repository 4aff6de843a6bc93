// The batch: per RAW file the MSMAT branch, the spectrum files, one walk over
// the scans with buffers flushed at 100 spectra, and the end-of-file write.
#include "engine/conversion_run.h"

#include <sys/stat.h>

#include <chrono>
#include <exception>
#include <new>
#include <set>
#include <string_view>
#include <utility>

#include "engine/convert_scan.h"
#include "engine/ms1_averaging.h"
#include "engine/msmat_export.h"
#include "engine/output_names.h"
#include "engine/report_feed.h"
#include "engine/scan_feed.h"
#include "engine/spectrum_outputs.h"
#include "engine/staged_outputs.h"
#include "spectra/spectrum_file_writer.h"

namespace quillon {
namespace {

constexpr int FlushSize = 100;
constexpr int MinScansForReadingThread = 8;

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

// One run: the settings as the host handed them over, the reader, the buffers
// and the writer, for the whole batch.
class Batch {
 public:
  Batch(const ConversionSettings& s, RunStatus& status, std::unique_ptr<RawFileReader> reader);
  RunOutcome run();

 private:
  enum class FileEnd { Next, Stop, EndRun };
  FileEnd convertTimed(FileOutcome& file);
  void abandonFile(FileOutcome& file, const std::string& cause, const std::string& alert);
  FileEnd convertFile(FileOutcome& file);
  bool exportStagedMsmat(StagedOutputs& staged, const std::string& base, FileOutcome& file);
  void convertSpectra(StagedOutputs& staged, const std::string& base, FileOutcome& file);
  void scanLoop(ScanContext& ctx, int lastScan, const std::string& base, FileOutcome& file);
  void flushFullBuffers(const std::string& base, FileOutcome& file);
  void reportNotices(FileOutcome& file);
  void refuseOverwritingInputs(const std::string& base) const;
  std::string outputFolder() const;
  void endRun(int filesDone, int fileCount);

  const ConversionSettings s_;
  RunStatus& status_;
  std::unique_ptr<RawFileReader> readerOwner_;
  RawFileReader& reader_;
  std::array<SpectrumCollection, OutputKindCount> buffers_;
  double binSize_;  // carried from file to file: a refused fraction keeps the one before
  SpectrumOutputs outputs_{s_};  // full buffers are written while the next are read
  FileIdentities inputs_;  // the run's own input files
  std::unique_ptr<ReportFeed> report_;  // the current RAW file's report, when asked for
};

Batch::Batch(const ConversionSettings& s, RunStatus& status, std::unique_ptr<RawFileReader> reader)
    : s_(withReportSubject(s)),
      status_(status),
      readerOwner_(std::move(reader)),
      reader_(*readerOwner_),
      binSize_(s.binSize) {}

RunOutcome Batch::run() {
  status_.clearStopRequest();
  const std::vector<std::string>& rawFiles = s_.rawFiles;
  inputs_ = fileIdentities(rawFiles);
  const int count = static_cast<int>(rawFiles.size());
  RunOutcome outcome;
  int done = count;
  for (int i = 0; i < count; ++i) {
    if (status_.stopRequested()) {  // no file is begun after a stop, however it came
      outcome.stopped = true;
      done = i;
      break;
    }
    status_.setBatchProgress(i, count);
    FileOutcome& file = outcome.files.emplace_back();
    file.rawFile = rawFiles[static_cast<std::size_t>(i)];
    FileEnd end = convertTimed(file);
    if (end == FileEnd::Next && status_.stopRequested()) end = FileEnd::Stop;
    status_.fileEnded(file.converted || file.stopped);  // a stop before any output is no failure
    if (!file.converted && !file.stopped) outcome.failed = true;
    if (end == FileEnd::Next) continue;
    outcome.stopped = end == FileEnd::Stop;
    done = i;
    break;
  }
  endRun(done, count);
  outcome.binSize = binSize_;
  return outcome;
}

Batch::FileEnd Batch::convertTimed(FileOutcome& file) {
  const auto start = std::chrono::steady_clock::now();
  FileEnd end = FileEnd::Next;
  try {
    end = convertFile(file);
  } catch (const AverageWidthError& e) {
    abandonFile(file, e.what(), e.what());
    end = FileEnd::EndRun;
  } catch (const std::bad_alloc&) {
    // Named as the user would understand it, not as "std::bad_alloc".
    const std::string cause = "not enough memory to convert it";
    abandonFile(file, cause, failureText(file.rawFile, cause));
  } catch (const std::exception& e) {
    if (status_.stopRequested()) {  // stopped before any output: nothing kept, nothing failed
      abandonFile(file, "stopped before any output was written", {});
      file.stopped = true;
      end = FileEnd::Stop;
    } else {
      abandonFile(file, e.what(), failureText(file.rawFile, e.what()));
    }
  }
  file.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return end;
}

// The file's outputs are gone by now (never renamed into place); say why.
void Batch::abandonFile(FileOutcome& file, const std::string& cause, const std::string& alert) {
  file.converted = false;
  file.error = cause;
  file.ledger = {};
  file.partialFiles.clear();
  file.msmatRows = -1;
  file.reportFile.clear();
  for (SpectrumCollection& buffer : buffers_) buffer.clear();
  if (!alert.empty()) status_.showAlert(alert);
}

// An output whose final name is a file of the batch (also through a link)
// would destroy an input: such a file is refused before any work.
void Batch::refuseOverwritingInputs(const std::string& base) const {
  const OutputForm form = outputForm(s_);
  for (int kind = 0; kind <= OutReport; ++kind) {
    const bool spectra = kind < OutputKindCount && wanted(s_, kind) && !s_.reportOnly;
    const bool report = kind == OutReport && s_.writeReport;
    if (!spectra && !report && !(kind == OutMsmat && s_.outputMsmat && !s_.reportOnly)) continue;
    const std::string name =
        outputFolder() + base + (report ? ReportSuffix : OutputKinds[kind].suffix[spectra ? form : FormText]);
    struct stat info {};
    if (::stat(name.c_str(), &info) != 0) continue;
    const std::pair<std::uint64_t, std::uint64_t> id{info.st_dev, info.st_ino};
    if (inputs_.count(id) > 0 || (s_.otherInputs && s_.otherInputs->count(id) > 0))
      throw OutputError("its output " + name + " is an input of this batch and would be overwritten");
  }
}

Batch::FileEnd Batch::convertFile(FileOutcome& file) {
  const std::string base = baseNameOf(file.rawFile);
  refuseOverwritingInputs(base);
  reader_.setStopFlag(&status_.stopFlag());  // unpacking a large input stops too
  OpenRawFile raw(reader_, file.rawFile);
  reportNotices(file);
  for (SpectrumCollection& buffer : buffers_) buffer.clear();
  StagedOutputs staged(outputFolder(), base);
  report_ = s_.writeReport ? std::make_unique<ReportFeed>() : nullptr;
  bool stoppedInMsmat = false;
  if (s_.outputMsmat && !s_.reportOnly) stoppedInMsmat = !exportStagedMsmat(staged, base, file);
  if (!stoppedInMsmat && (anySpectrumOutput(s_) || report_)) convertSpectra(staged, base, file);
  reportNotices(file);
  const bool stopped = status_.stopRequested() || stoppedInMsmat;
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
  if (report_) file.reportFile = staged.finalName(OutReport);
  file.converted = file.error.empty();
  file.stopped = stopped;
  return stopped ? FileEnd::Stop : FileEnd::Next;
}

// False when a stop came in the branch: the RAW file then ends at once, before
// any spectrum file is begun.
bool Batch::exportStagedMsmat(StagedOutputs& staged, const std::string& base, FileOutcome& file) {
  const std::string& name = staged.stage(OutMsmat, OutputKinds[OutMsmat].suffix[FormText]);
  const MsmatResult result = exportMsmat(s_, binSize_, reader_, status_, base, name);
  binSize_ = result.binSize;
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
  return !stopped;
}

void Batch::convertSpectra(StagedOutputs& staged, const std::string& base, FileOutcome& file) {
  buildRunHeader(reader_.creationDate(), runHeaderOptions(s_), buffers_);
  outputs_.create(staged, buffers_[OutMs1]);
  ScanContext ctx{s_, reader_, buffers_, s_.scanFilters(), reader_.upperMassLimit(), nullptr, {}, {}};
  const int lastScan = reader_.scanCount();
  Ms1Averaging averaging(s_, reader_);
  if (s_.outputMs1 && s_.averageScans && !s_.reportOnly) {
    status_.showMessage("Determining Average Scan boundaries.");
    status_.pumpMessages();
    if (!averaging.collectMs1Scans(lastScan, status_.stopFlag())) return;  // stopped: the files keep their headers
    ctx.averaging = &averaging;
  }
  // A write that failed first is the error to report, as when writes were inline.
  outputs_.whileWalking([&] { scanLoop(ctx, lastScan, base, file); });
  status_.showMessage(base + "   Writing all buffers");
  status_.pumpMessages();
  for (int kind = 0; kind < OutputKindCount; ++kind)
    outputs_.write(static_cast<OutputKind>(kind), buffers_[kind], file.ledger);
}

void Batch::scanLoop(ScanContext& ctx, int lastScan, const std::string& base, FileOutcome& file) {
  std::array<long, OutputKindCount> kept{};
  // The averaging reads the file while converting, so it keeps one thread; so
  // does a walk too short to gain from a second.
  const bool ownThread = ctx.averaging == nullptr && lastScan >= MinScansForReadingThread;
  const ScanReading reading{s_, ctx.filters, ctx.averaging != nullptr, report_ != nullptr};
  ScanFeed feed(reader_, reading, s_.rtMin, s_.rtMax, lastScan, ownThread);
  ctx.readerThread = feed.readerThread();
  for (;;) {
    FedScan& step = feed.next();
    if (step.place == FedScan::Place::End) {
      if (step.error) std::rethrow_exception(step.error);
      break;
    }
    status_.showSpectraKept(kept);
    status_.setFileProgress(step.read.scan, lastScan, base);
    if (step.error) std::rethrow_exception(step.error);
    ++file.ledger.read;
    if (step.place == FedScan::Place::Outside) {
      ++file.ledger.outsideRetention;
    } else {
      if (report_) report_->scanRead(step.read);
      const ScanFate fate = convertRead(ctx, step.read);
      countFate(file.ledger, step.read.info, fate);
      if (report_) report_->scanConverted(fate);
      if (fate.kept != OutputKindCount) ++kept[fate.kept];
      flushFullBuffers(base, file);
      outputs_.waitForRoom(buffers_);
    }
    if (status_.stopRequested()) break;
  }
  status_.showSpectraKept(kept);
}

void Batch::flushFullBuffers(const std::string& base, FileOutcome& file) {
  for (int kind = 0; kind < OutputKindCount; ++kind) {
    if (buffers_[kind].spectrumCount() < FlushSize) continue;
    status_.showMessage(base + "   Writing " + OutputKinds[kind].name + " Buffer");
    status_.pumpMessages();
    outputs_.handOver(static_cast<OutputKind>(kind), buffers_[kind], file.ledger);
  }
}

void Batch::reportNotices(FileOutcome& file) {
  for (std::string& notice : reader_.takeNotices()) {
    status_.showNotice(notice);
    file.notices.push_back(std::move(notice));
  }
}

std::string Batch::outputFolder() const {
  if (!s_.commandLineMode) return withFolderSeparator(status_.destinationText());
  return withFolderSeparator(s_.commandLinePathGiven ? s_.commandLinePath : std::string());
}

void Batch::endRun(int filesDone, int fileCount) {
  status_.setBatchProgress(filesDone, fileCount);
  status_.showMessage(IdleMessage);
  if (s_.commandLineMode) status_.endDialog();
  status_.updateEnabledState();
}

}  // namespace

FileIdentities fileIdentities(const std::vector<std::string>& files) {
  FileIdentities ids;
  for (const std::string& file : files) {
    struct stat info {};
    if (::stat(file.c_str(), &info) == 0) ids.insert({info.st_dev, info.st_ino});
  }
  return ids;
}

RunOutcome runConversion(const ConversionSettings& settings, RunStatus& status, const ReaderFactory& makeReader) {
  status.enterRunningState();
  RunOutcome refused;
  if (!settings.commandLineMode && !status.exchangeSettings()) {
    refused.refused = "a field holds a value it does not take (see its message)";  // the field said why
  } else if (!settings.rawFiles.empty()) {
    refused.refused = noOutputKindProblem(settings);
    if (!refused.refused.empty()) status.showAlert(refused.refused);
  }
  if (!refused.refused.empty()) {  // nothing is begun with settings the command line would refuse
    refused.failed = true;
    refused.binSize = settings.binSize;
    status.setBatchProgress(0, static_cast<int>(settings.rawFiles.size()));
    status.showMessage(IdleMessage);
    if (settings.commandLineMode) status.endDialog();
    status.updateEnabledState();
    return refused;
  }
  Batch batch(settings, status, makeReader());
  return batch.run();
}

}  // namespace quillon
