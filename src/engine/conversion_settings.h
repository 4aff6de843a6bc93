#pragma once
// Every option of a conversion. One record lives for the whole program; defaults
// are those of a fresh start.
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "raw/scan_kind.h"

namespace quillon {

// Files store isolation m/z values to about seven significant digits (32-bit
// floats in Thermo scan events): five decimals show them, the filter line's two do not.
inline constexpr std::int32_t ExactPrecursorDecimals = 5;

// Files by (device, inode): the same file under any name or link.
using FileIdentities = std::set<std::pair<std::uint64_t, std::uint64_t>>;

struct ConversionSettings {
  // Generate Files
  std::int32_t outputMs1 = 0;
  std::int32_t outputMs2 = 0;
  std::int32_t outputMs3 = 0;
  std::int32_t outputZs = 0;
  std::int32_t outputUzs = 0;
  std::int32_t outputSrm = 0;
  std::int32_t outputMsmat = 0;
  std::string binSizeText = "1.0";
  double binSize = 1.0;
  std::int32_t filterTextEnabled = 0;
  std::string filterText;

  // Custom File
  std::int32_t customFileEnabled = 0;
  std::string customFilterText;
  std::int32_t customFileFormat = 0;  // 0 = MS1, 1 = MS2

  // MS2 Filters
  std::int32_t ms2MinPeaks = 75;
  std::int32_t ms2MinMH = 700;
  std::int32_t ms2MaxMH = 4000;
  std::int32_t chargeFromPrecursor = 0;
  std::int32_t usePrecursorMonoMz = 0;
  std::int32_t allowChargeAbove5 = 0;
  std::int32_t chargeScreening = 0;
  std::int32_t considerCharge4 = 0;
  std::int32_t considerCharge5 = 0;
  // Precursor m/z of MS2, MS3 and SRM spectra (and the (M+H)+ from it) as the
  // reader's isolationMz instead of the filter line's rounded one, where it has
  // one; text files then write both at ExactPrecursorDecimals.
  std::int32_t exactPrecursor = 0;

  // Additional Filters and output form
  double mzMin = 0.0;
  double mzMax = 2000.0;
  double rtMin = 0.0;
  double rtMax = 1000.0;
  std::int32_t binaryOutput = 0;
  std::int32_t compressOutput = 0;
  std::int32_t roundMz = 0;
  std::int32_t mzPrecision = 4;
  std::int32_t roundIntensity = 0;
  std::int32_t intensityPrecision = 1;
  std::int32_t averageScans = 0;
  std::int32_t averageWidth = 1;
  std::int32_t intensityCutoff = 1000;

  // Quality-control report beside the spectra; reportOnly writes nothing else.
  std::int32_t writeReport = 0;
  std::int32_t reportOnly = 0;

  // mzML of every scan and MGF of the MS2 records; mzML arrays zlib-compressed
  // (0: none) and, with numpress, m/z linear-predicted and intensities slof-coded.
  std::int32_t outputMzml = 0;
  std::int32_t outputMgf = 0;
  std::int32_t mzmlZlib = 1;
  std::int32_t mzmlNumpress = 0;

  // Batch and output folder ("" is the working folder), filled by the host before a run
  std::vector<std::string> rawFiles;
  std::string outputDirectory;

  ScanFilterSettings scanFilters() const {
    return {customFileEnabled != 0, customFilterText, customFileFormat, filterTextEnabled != 0, filterText};
  }
};

}  // namespace quillon
