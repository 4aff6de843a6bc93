#pragma once
// The mzML file of one input: every scan the walk meets, in file order, whatever
// the filters and windows of the spectrum files.
#include <memory>
#include <string>

#include "engine/conversion_settings.h"
#include "engine/scan_ledger.h"
#include "engine/staged_outputs.h"
#include "raw/raw_file_reader.h"

namespace quillon {

struct ScanRead;
class WorkerPool;

class MzmlSink {
 public:
  // Stages the mzML of `rawFile`, open in `reader`, and writes its file level;
  // the input's checksum is computed meanwhile. Reader and output errors propagate.
  // Its spectra are encoded on `workers` beside the walk, and written by a
  // thread of its own with `writingThread`, else by the walk.
  MzmlSink(const ConversionSettings& s, RawFileReader& reader, StagedOutputs& staged, const std::string& rawFile,
           WorkerPool& workers, bool writingThread);
  // Abandons what is not finished: a walk that failed or stopped.
  ~MzmlSink();
  MzmlSink(const MzmlSink&) = delete;
  MzmlSink& operator=(const MzmlSink&) = delete;

  // The next scan of the walk, read whole (its details and peaks). Its peaks,
  // details and, with `asRead`, the peaks as the file gave them (in `read.encoded`)
  // are taken in exchange for storage of earlier scans. Raises the error of an
  // encoder or of the writing, if one failed.
  void add(ScanRead& read, bool asRead);
  // After the walk: writes the index and the checksum and counts the spectra in
  // `ledger`. False when the walk did not come to every scan (a stop): the
  // file, which would not be a whole document, is then dropped.
  bool finish(ScanLedger& ledger);

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quillon
