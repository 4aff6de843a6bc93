#pragma once
// Command-line mode with several input files converted at a time: each file is a
// run of its own (its own reader, buffers and writer) on a worker thread, and
// all of them report to one console.
#include <cstdio>

#include "engine/conversion_run.h"

namespace quillon {

// The workers a batch gets: `requested` (0: one per core), never more than files.
int workerCount(int requested, std::size_t fileCount);

// Converts settings.rawFiles with `workers` files at a time, in input order as
// workers come free, reporting on `out` (`live`: a terminal, redrawn in place;
// otherwise one line per event). Each file fails alone. A stop request
// (ConsoleHost::interruptRequested) stops every running file as a stop does and
// starts no further file; so does a setting that fails a file outright, except
// that the running files go on. The outcome lists the files begun, in input order.
RunOutcome convertInParallel(const ConversionSettings& settings, int workers, std::FILE* out, bool live,
                             const ReaderFactory& makeReader = makeRawFileReader);

}  // namespace quillon
