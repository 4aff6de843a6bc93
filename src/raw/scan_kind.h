#pragma once
// Scan kinds and the classification of a scan from its filter line.
#include <cstdint>
#include <string>
#include <string_view>

namespace quillon {

class RawFileReader;

// The numbers are stored in every spectrum record and tested by the writers.
enum class ScanKind : std::int32_t {
  Ms1 = 0,
  Ms2 = 1,
  Ms3 = 2,
  Zs = 3,
  Uzs = 4,
  Srm = 6,
  Skip = 8,
};

// Why a scan classified as Skip: a filter text left it out, or its filter line
// names a scan no output keeps.
enum class SkipReason : std::int32_t {
  None = 0,       // not skipped
  CustomFilter,   // filter line without the custom file's text
  FilterText,     // filter line without the additional filter text
  NoFilterLine,   // the scan has no filter line
  NeutralLoss,    // "cnl"
  ParentIon,      // "pr"
  Q1,             // "Q1MS"
  Q3,             // "Q3MS"
  Sim,            // "SIM"
  LockMass,       // "lock"
  Unclassified,   // a line no rule recognises
  Count
};

struct ScanInfo {
  ScanKind kind = ScanKind::Skip;
  SkipReason skipped = SkipReason::None;  // with Skip
  double precursorMz = 0.0;     // from the filter line (Ms2, Ms3, Srm)
  std::int32_t charge = 0;      // "Charge State:" trailer value; 0 = unknown
  double monoisotopicMz = 0.0;  // "Monoisotopic M/Z:" trailer value; <= 0 = absent
};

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

}  // namespace quillon
