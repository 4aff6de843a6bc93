#pragma once
// The quality-control report of one RAW file as the scan walk feeds it: each
// scan inside the window with its fate, then the page staged with the file's
// other outputs.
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
  // Stages `<base>.qc.html` and writes the page; the reader is still open. A
  // report that cannot be made or written is left out and never fails the
  // spectra: the returned notice says why ("" when written).
  std::string write(StagedOutputs& staged, const ConversionSettings& s, RawFileReader& reader, const FileOutcome& file,
             bool stopped);

 private:
  void writePage(StagedOutputs& staged, const ConversionSettings& s, RawFileReader& reader, const FileOutcome& file,
                 bool stopped);

  report::Aggregator data_;
  report::Scan scan_;
};

}  // namespace quillon
