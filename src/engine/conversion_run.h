#pragma once
// The conversion of a batch: each file converted on its own (its own reader,
// buffers and writer) by one of a few workers, in input order as workers come free.
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/conversion_settings.h"
#include "engine/output_kinds.h"
#include "engine/run_status.h"
#include "engine/scan_ledger.h"
#include "raw/raw_file_reader.h"
#include "report/qc_report.h"

namespace quillon {

class WorkerPool;

// How a file's conversion ended.
enum class FileEnd {
  Converted,  // every requested output written and renamed into place
  Failed,     // nothing of it kept: `error` says why
  Stopped,    // a stop request ended it: its outputs hold what came before
  EndsBatch,  // failed on a setting that would fail every file alike: no further file is begun
};

struct FileOutcome {
  std::string rawFile;
  FileEnd end = FileEnd::Failed;
  bool converted = false;            // its outputs were renamed into place (also after a stop)
  bool stopped = false;              // a stop request ended it early: its outputs hold what came before
  std::string error;                 // cause when not converted
  std::vector<std::string> notices;  // what the reader noticed that did not stop the file
  ScanLedger ledger;                 // what became of each scan read
  KeptCounts kept{};                 // spectra kept per kind, also when the file failed later
  // A stop's part of an output whose final name held an earlier file: the
  // earlier file stays, the part is saved under this name beside it.
  std::vector<std::string> partialFiles;
  long msmatRows = -1;               // -1: no MSMAT file written
  std::optional<double> binSize;     // the MSMAT bin size it applied, if it got that far
  std::string reportFile;            // the quality-control report written, if any
  std::string mzqcFile;              // and its mzQC file
  std::optional<report::RunValues> reportValues;  // the values both hold: a batch page's row
  double seconds = 0.0;
};

struct RunOutcome {
  std::vector<FileOutcome> files;  // the files begun, in input order
  bool stopped = false;   // a stop request ended the batch
  bool failed = false;    // a file failed, or the run ended on a setting error
  std::string refused;    // a setting refused before any file was begun: why
  double binSize = 0.0;   // the MSMAT bin size in force at the end: the settings' one unless a file applied another
};

// The identities of `files` that exist, one lookup each.
FileIdentities fileIdentities(const std::vector<std::string>& files);

// Makes the reader a file's conversion opens it with; tests put a scripted reader here.
using ReaderFactory = std::function<std::unique_ptr<RawFileReader>()>;

// Converts `rawFile` into settings.outputDirectory. No output may overwrite a
// file of `batchInputs` (the identities of the batch's inputs). Everything it
// decided comes back in the outcome; errors of the file never escape it. Its
// work is spread over `workers`, the batch's (none: workers of its own, one a
// usable core).
FileOutcome convertFile(const ConversionSettings& settings, const std::string& rawFile,
                        const FileIdentities& batchInputs, RunStatus& status,
                        const ReaderFactory& makeReader = makeRawFileReader, WorkerPool* workers = nullptr);

// Where a batch reports. Calls for one file come from the worker converting it;
// calls for different files may come at once from different workers.
class BatchHost {
 public:
  virtual ~BatchHost() = default;
  // File `index` of settings.rawFiles begins on `worker`; every report of it
  // goes to the status returned, until fileEnded.
  virtual RunStatus& fileStarted(int worker, int index) = 0;
  virtual void fileEnded(int worker, int index, const FileOutcome& outcome) = 0;
  // Something about the batch as a whole (a worker that could not start).
  virtual void batchNotice(const std::string& text) = 0;
};

// Converts settings.rawFiles with up to `workers` files at a time; worker 0 is
// the calling thread, so with one worker every file is begun on it. The files
// share one pool of worker threads, one a usable core. A stop
// (`stop`) stops every running file at its next check and begins no further
// file; so does a file that ends the batch, except that files already running
// go on. Settings that ask for nothing to write begin no file: `refused` says
// why, for the host to show.
RunOutcome runBatch(const ConversionSettings& settings, int workers, const std::atomic<bool>& stop,
                    BatchHost& host, const ReaderFactory& makeReader = makeRawFileReader);

}  // namespace quillon
