#pragma once
// The MSMAT file of one input: the bin layout and the survey of the MS1 scans
// of the retention-time window before the walk, then a row per surveyed scan
// as the walk meets it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/conversion_settings.h"
#include "engine/run_status.h"
#include "raw/raw_file_reader.h"
#include "spectra/spectrum.h"

namespace quillon {

class OutputFile;
class ms1_matrix_builder;

enum class MsmatEnd {
  Completed,        // file written (or skipped with a message: no bins, no MS1 scan)
  Failed,           // invalid bin size: no file, counts as a failure for the exit status
  StoppedInSurvey,  // stop request: file deleted, the RAW file ends
  StoppedInRows,    // stop request during the walk: file deleted
};

struct MsmatResult {
  MsmatEnd end = MsmatEnd::Completed;
  long rows = -1;       // rows written; -1 when no file
  std::string error;    // cause for Failed
  double binSize = 0.0; // the bin size in force afterwards (the one given when the text was refused outright)
};

class MsmatSink {
 public:
  // Applies settings.binSizeText over `binSize`, the bin size in force, surveys
  // the MS1 scans of the window and, when there is a matrix to write, creates
  // `fileName` (a temporary name the caller renames into place when the RAW
  // file ends) holding its header. Throws OutputError on an I/O failure,
  // ReaderError on a reader failure.
  MsmatSink(const ConversionSettings& settings, double binSize, RawFileReader& reader, RunStatus& status,
            const std::string& baseName, const std::string& fileName);
  ~MsmatSink();
  MsmatSink(const MsmatSink&) = delete;
  MsmatSink& operator=(const MsmatSink&) = delete;

  // True while rows are to come from the walk; otherwise result() is final.
  bool wantsRows() const { return file_ != nullptr; }
  const MsmatResult& result() const { return result_; }
  // During the walk, for each MS1 scan inside the window: its peaks, binned
  // into the next row when it is the next surveyed scan.
  void scan(int scan, const PeakArray& peaks);
  // After the walk, which came to every scan unless `stopped`: the file is
  // complete, or deleted.
  const MsmatResult& finish(bool stopped);

 private:
  RunStatus& status_;
  const std::string baseName_;
  const std::string fileName_;
  MsmatResult result_;
  std::vector<std::int32_t> scans_;  // the surveyed MS1 scans, in scan order
  std::size_t next_ = 0;             // the row to come
  std::vector<char> buffer_;
  std::unique_ptr<OutputFile> file_;
  std::unique_ptr<ms1_matrix_builder> builder_;
  std::vector<float> row_;
  Spectrum spectrum_;  // the row's scan, reused
};

}  // namespace quillon
