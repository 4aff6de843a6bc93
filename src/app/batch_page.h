#pragma once
// The batch page a report of several inputs gets at the end of a run: the
// command line and the dialog write it alike.
#include <string>
#include <vector>

#include "engine/conversion_run.h"
#include "report/qc_report.h"

namespace quillon {

// Writes the page of `runs` to `final` under a temporary name first, so that a
// reader of the folder never sees half a page. Returns the error, "" when written.
std::string writeBatchPage(const std::string& final, const std::vector<report::RunValues>& runs);

struct BatchPage {
  std::string file;     // the page written; "" when none was due or it failed
  std::string problem;  // why it was not written
};

// The page of a run whose settings ask for one (a report of several inputs),
// from the values each file's conversion kept: nothing is read again. None when
// no file kept any.
BatchPage writeRunBatchPage(const ConversionSettings& settings, const RunOutcome& outcome);

}  // namespace quillon
