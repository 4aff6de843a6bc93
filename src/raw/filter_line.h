#pragma once
// Classification of a filter line on its own, without a reader.
#include <string_view>

#include "raw/scan_kind.h"

namespace quillon {

struct LineClass {
  ScanInfo info;              // kind and precursorMz; charge and monoisotopicMz left 0
  bool readsTrailer = false;  // kinds whose charge and monoisotopic m/z come from the trailer
};

// Applies the custom-file filter, the filter text and the twelve line rules in
// order to `line` (8-bit text, case-sensitive patterns).
LineClass classifyFilterLine(std::string_view line, const ScanFilterSettings& filters);

}  // namespace quillon
