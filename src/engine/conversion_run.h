#pragma once
// One conversion of the whole batch, from "Execute" (or the command line) to idle.
#include <array>
#include <string>
#include <vector>

#include "engine/conversion_settings.h"
#include "engine/run_status.h"
#include "raw/raw_file_reader.h"
#include "spectra/spectrum.h"

namespace quillon {

// Output kinds in their fixed order.
enum OutputKind { OutMs1 = 0, OutMs2, OutMs3, OutZs, OutUzs, OutSrm, OutputKindCount };

struct FileOutcome {
  std::string rawFile;
  bool converted = false;            // every requested output written and renamed into place
  std::string error;                 // cause when not converted
  std::vector<std::string> notices;  // what the reader noticed that did not stop the file
  std::array<long, OutputKindCount> spectraWritten{};
  long msmatRows = -1;               // -1: no MSMAT file written
  double seconds = 0.0;
};

struct RunOutcome {
  std::vector<FileOutcome> files;
  bool stopped = false;   // a stop request ended the batch
  bool failed = false;    // a file failed, or the run ended on a setting error
};

class ConversionRun {
 public:
  ConversionRun(ConversionSettings& settings, RawFileReader& reader,
                std::array<SpectrumCollection, OutputKindCount>& buffers, RunStatus& status);
  RunOutcome execute();

 private:
  ConversionSettings& settings_;
  RawFileReader& reader_;
  std::array<SpectrumCollection, OutputKindCount>& buffers_;
  RunStatus& status_;
};

}  // namespace quillon
