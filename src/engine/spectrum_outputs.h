#pragma once
// The spectrum files of the RAW file being converted: one form per kind for the
// whole run, the staged targets, and while the scans are walked one stage that
// appends the full buffers it is handed, in order, on a thread of its own, their
// parts encoded on the batch's workers, so that a run costs about the slower of
// reading and writing rather than their sum.
#include <array>
#include <exception>
#include <memory>
#include <span>
#include <vector>

#include "engine/conversion_settings.h"
#include "engine/output_kinds.h"
#include "engine/scan_ledger.h"
#include "engine/staged_outputs.h"
#include "spectra/spectrum_file_writer.h"

namespace quillon {

class WorkerPool;

// One file written from the records of a spectrum kind.
struct RecordFile {
  OutputKind output;   // the output it is
  OutputKind records;  // the spectrum kind whose records it takes
  SpectrumForm form;
  OutputTarget target;
};

class SpectrumOutputs {
 public:
  SpectrumOutputs(const ConversionSettings& s, WorkerPool& workers);
  ~SpectrumOutputs();
  SpectrumOutputs(const SpectrumOutputs&) = delete;
  SpectrumOutputs& operator=(const SpectrumOutputs&) = delete;

  // Stages the wanted spectrum files of the current RAW file and creates each
  // holding `header`'s header lines (and records: none when they are created).
  // `input` names the RAW file where a form names it (MGF titles).
  void create(StagedOutputs& staged, const SpectrumCollection& header, const std::string& input = {});

  // Runs `walk` while the stage writes what is handed over during it (the
  // stage starts with the first hand-over: a short file starts no thread). The
  // stage ends on every path, once what was handed over is written; an error of
  // the stage, which came first, is the one thrown, otherwise the walk's.
  template <typename Walk>
  void whileWalking(Walk&& walk) {
    try {
      walk();
    } catch (...) {
      endStage();
      throw;
    }
    endStage();
  }

  // During the walk: counts `buffer`'s records in `ledger` and hands them over,
  // leaving it empty. Raises the stage's error, if it has failed.
  void handOver(OutputKind kind, SpectrumCollection& buffer, ScanLedger& ledger);
  // During the walk: holds the caller while the peaks of `buffers`, `more`
  // about to join them and those handed over and not yet written are too
  // many, so that a reading side faster than the writing one waits instead of
  // filling memory.
  void waitForRoom(std::span<const SpectrumCollection> buffers, std::size_t more = 0);
  // During the walk: holds the caller until every peak handed over is written
  // (or the stage has failed, which the next hand-over raises).
  void waitUntilWritten();
  // After the walk: counts and appends `buffer` at once, and empties it.
  void write(OutputKind kind, SpectrumCollection& buffer, ScanLedger& ledger);

 private:
  class Stage;

  void startStage();
  void endStage();
  bool writesRecords(OutputKind kind) const;
  void countWritten(OutputKind kind, long records, ScanLedger& ledger) const;

  const ConversionSettings& s_;
  WorkerPool& workers_;
  // The files written from the records, in the order of the outputs: each
  // spectrum kind's own, then those of other outputs written from a kind's
  // records in a form of their own (MGF from the MS2 records).
  std::vector<RecordFile> files_;
  SpectrumFileWriter writer_;
  std::unique_ptr<Stage> stage_;
};

}  // namespace quillon
