#pragma once
// The mzML file of one input: every scan the file holds, in file order, in one
// walk of its own apart from the filters and windows of the spectrum files.
#include <string>

#include "engine/conversion_settings.h"
#include "engine/ordered_pool.h"
#include "engine/run_status.h"
#include "engine/scan_ledger.h"
#include "engine/staged_outputs.h"
#include "raw/raw_file_reader.h"

namespace quillon {

// Writes the staged mzML of `rawFile`, open in `reader`, and counts its spectra
// in `ledger`, its spectra encoded on `workers` beside this thread. False when
// a stop came first: the file, which would not be a whole document, is then
// dropped. Reader and output errors propagate.
bool exportMzml(const ConversionSettings& s, RawFileReader& reader, RunStatus& status, StagedOutputs& staged,
                const std::string& rawFile, ScanLedger& ledger, WorkerPool& workers);

}  // namespace quillon
