#pragma once
// The classification of a scan from its filter line.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/kinds.h"

namespace quillon {

class RawFileReader;
struct ScanRecord;

struct ScanInfo {
  ScanKind kind = ScanKind::Skip;
  SkipReason skipped = SkipReason::None;  // with Skip
  double precursorMz = 0.0;     // from the filter line (Ms2, Ms3, Srm)
  std::int32_t charge = 0;      // "Charge State:" trailer value; 0 = unknown
  double monoisotopicMz = 0.0;  // "Monoisotopic M/Z:" trailer value; <= 0 = absent
  // The analyzer and polarity words that lead the filter line ("FTMS +", "+"
  // on a triple quadrupole), NUL-terminated; "" when the line has neither. Scans
  // of one kind can differ in them: an LTQ-FT alternates FTMS and ITMS full scans.
  std::array<char, 16> scanType{};
};

// The leading analyzer and polarity words of a filter line, as in ScanInfo.
std::array<char, 16> scanTypeOf(std::string_view line);

// The five settings that classification reads.
struct ScanFilterSettings {
  bool customFileEnabled = false;
  std::string customFilterText;
  std::int32_t customFileFormat = 0;  // 0 = MS1, 1 = MS2
  bool filterTextEnabled = false;
  std::string filterText;
};

// Classifies scan `scan` of the open file: one scanFilter call and, for the kinds
// that carry them, the two trailer reads. Reader errors propagate.
ScanInfo classifyScan(RawFileReader& reader, int scan, const ScanFilterSettings& filters);
// The same of a scan's record, with no reader call.
ScanInfo classifyScan(const ScanRecord& record, const ScanFilterSettings& filters);

}  // namespace quillon
