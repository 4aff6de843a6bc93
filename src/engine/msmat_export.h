#pragma once
// The MSMAT branch of a run: survey, header, rows in blocks of 100.
#include <string>

#include "engine/conversion_settings.h"
#include "engine/run_status.h"
#include "raw/raw_file_reader.h"

namespace quillon {

enum class MsmatEnd {
  Completed,        // file written (or skipped with a message: no bins, no MS1 scan)
  Failed,           // invalid bin size: no file, counts as a failure for the exit status
  StoppedInSurvey,  // stop request: file deleted, the RAW file ends
  StoppedInRows,    // stop request: file deleted, the RAW file ends
};

struct MsmatResult {
  MsmatEnd end = MsmatEnd::Completed;
  long rows = -1;       // rows written; -1 when no file
  std::string error;    // cause for Failed
  double binSize = 0.0; // the bin size in force afterwards (the one given when the text was refused outright)
};

// Writes `fileName` (a temporary name the caller renames into place when the RAW
// file ends), applying settings.binSizeText over `binSize`, the bin size in force.
// Throws OutputError on an I/O failure, ReaderError on a reader failure.
MsmatResult exportMsmat(const ConversionSettings& settings, double binSize, RawFileReader& reader,
                        RunStatus& status, const std::string& baseName, const std::string& fileName);

}  // namespace quillon
