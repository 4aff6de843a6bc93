#pragma once
// The quality-control report of one RAW file as the scan walk feeds it: each
// scan inside the window with its fate, then the page and its mzQC file staged
// with the file's other outputs.
#include <optional>
#include <string>

#include "engine/conversion_run.h"
#include "engine/convert_scan.h"
#include "engine/staged_outputs.h"
#include "report/qc_report.h"

namespace quillon {

// The settings a run works with: a report without spectrum output and without
// any kind asked for looks at every kind (and writes none of them).
ConversionSettings withReportSubject(const ConversionSettings& s);

class ReportFeed {
 public:
  // The scan as read, before converting it may consume its peaks.
  void scanRead(const ScanRead& read);
  // What converting it did.
  void scanConverted(const ScanFate& fate);
  // Stages `<base>.qc.html` and `<base>.mzQC` and writes both; the reader is
  // still open. A report that cannot be made or written is left out (both
  // files) and never fails the spectra: the returned notice says why ("" when written).
  std::string write(StagedOutputs& staged, const ConversionSettings& s, RawFileReader& reader, const FileOutcome& file,
             bool stopped);
  // After the outputs were committed: the names and values of what was written.
  void committed(const StagedOutputs& staged, FileOutcome& file) const;

 private:
  void writeFiles(StagedOutputs& staged, const ConversionSettings& s, RawFileReader& reader, const FileOutcome& file,
                  bool stopped);

  report::Aggregator data_;
  report::Scan scan_;
  std::optional<report::RunValues> values_;
};

// The settings that shape a file's outcome, as the command line gives them.
std::string optionsText(const ConversionSettings& s);

}  // namespace quillon
