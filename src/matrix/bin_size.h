#pragma once
// The bin-size rule: how the "Bin Size" text becomes a bin width that divides one
// m/z unit, and the texts it shows. Formatting is locale-independent.
#include <cstdint>
#include <string>
#include <string_view>

namespace quillon {

// x rounded half up for non-negative values; every negative value goes to floor(x).
double roundHalfUp(double x);

// How many bins of width b fill the width u exactly (within 1e-8), else -1.
// `remainder` receives |b * k - u|. A b that gives no representable count
// (0, NaN, or far too small) gives -1 with remainder u.
std::int32_t binsPerUnit(double b, double u, double& remainder);
std::int32_t binsPerUnit(double b, double u);

// What applying the bin-size text decided. The caller copies binSize back into its
// settings and shows binSizeField (when not empty) and message.
struct BinSizeOutcome {
  bool ok = false;               // the width divides one unit: MSMAT can be written
  std::int32_t binsPerUnit = -1;
  double binSize = 0.0;          // the new width; the old one when the text was refused outright
  std::string binSizeField;      // text for the "Bin Size: " field; empty: leave it unchanged
  std::string message;           // text for the message field
};

// The rule's own texts.
inline constexpr const char* InvalidBinSizeText = "invalid bin size";

BinSizeOutcome applyBinSize(std::string_view binSizeText, double currentBinSize);

}  // namespace quillon
