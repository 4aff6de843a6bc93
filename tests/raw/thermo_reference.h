#pragma once
// Spectra of a reference conversion (mzML or mzXML written by another converter),
// parsed independently of the product's readers, as ground truth for RAW tests.
#include <map>
#include <string>
#include <vector>

namespace quillon::test {

struct ReferenceSpectrum {
  int scan = 0;
  int msLevel = 0;
  std::string filter;
  double rtMinutes = 0.0;
  double tic = 0.0, basePeakMz = 0.0, basePeakIntensity = 0.0;
  double injectionTime = -1.0;  // -1 when not given
  double precursorMz = 0.0;     // selected ion m/z
  double isolationTargetMz = 0.0;  // of the last precursor listed (mzML); 0 when absent
  int charge = 0;
  std::map<std::string, std::string> userParams;
  std::vector<double> mz, intensity;
};

// Throws std::runtime_error when the file cannot be read.
std::vector<ReferenceSpectrum> readReferenceMzml(const std::string& path);
std::vector<ReferenceSpectrum> readReferenceMzxml(const std::string& path);

}  // namespace quillon::test
