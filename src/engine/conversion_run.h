#pragma once
// One conversion of the whole batch, from "Execute" (or the command line) to idle.
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/conversion_settings.h"
#include "engine/output_kinds.h"
#include "engine/run_status.h"
#include "engine/scan_ledger.h"
#include "raw/raw_file_reader.h"

namespace quillon {

struct FileOutcome {
  std::string rawFile;
  bool converted = false;            // every requested output written and renamed into place
  bool stopped = false;              // a stop request ended it early: its outputs hold what came before
  std::string error;                 // cause when not converted
  std::vector<std::string> notices;  // what the reader noticed that did not stop the file
  ScanLedger ledger;                 // what became of each scan read
  // A stop's part of an output whose final name held an earlier file: the
  // earlier file stays, the part is saved under this name beside it.
  std::vector<std::string> partialFiles;
  long msmatRows = -1;               // -1: no MSMAT file written
  std::string reportFile;            // the quality-control report written, if any
  double seconds = 0.0;
};

struct RunOutcome {
  std::vector<FileOutcome> files;
  bool stopped = false;   // a stop request ended the batch
  bool failed = false;    // a file failed, or the run ended on a setting error
  std::string refused;    // a setting refused before any file was begun: why
  double binSize = 0.0;   // the MSMAT bin size in force at the end: the settings' one unless a file applied another
};

// The identities of `files` that exist, one lookup each.
FileIdentities fileIdentities(const std::vector<std::string>& files);

// Makes the reader a run opens its files with; tests put a scripted reader here.
using ReaderFactory = std::function<std::unique_ptr<RawFileReader>()>;

// Converts settings.rawFiles. The run owns its reader, buffers and writer and
// talks to the host only through `status`: it starts with enterRunningState and,
// in dialog mode, exchangeSettings (which may update `settings` before the run
// takes its own copy); a stop is asked with status.requestStop(). Everything the
// run decided comes back in the outcome; the settings are never written.
RunOutcome runConversion(const ConversionSettings& settings, RunStatus& status,
                         const ReaderFactory& makeReader = makeRawFileReader);

}  // namespace quillon
