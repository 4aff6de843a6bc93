#include "spectra/spectrum.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace quillon {

void Spectrum::sortPeaks() {
  // Unordered m/z values (NaN) go last: std::sort needs a strict weak order or it
  // may run past the ends of the list.
  std::sort(peaks.begin(), peaks.end(),
            [](const Peak& a, const Peak& b) { return a.mz < b.mz || (b.mz != b.mz && a.mz == a.mz); });
}

void Spectrum::reset() {
  std::vector<Peak> keptPeaks = std::move(peaks);
  std::vector<ChargeState> keptCharges = std::move(chargeStates);
  std::string keptId = std::move(nativeId);
  *this = Spectrum();
  keptPeaks.clear();
  keptCharges.clear();
  keptId.clear();
  peaks = std::move(keptPeaks);
  chargeStates = std::move(keptCharges);
  nativeId = std::move(keptId);
}

bool SpectrumCollection::addHeaderLine(const char* text) {
  const std::size_t length = std::strlen(text);
  if (length >= static_cast<std::size_t>(RunHeaderSlotSize)) return false;
  for (int slot = 0; slot < RunHeaderSlots; ++slot) {
    char* line = header_.data() + slot * RunHeaderSlotSize;
    if (line[0] != '\0') continue;
    std::memset(line, 0, RunHeaderSlotSize);
    std::memcpy(line, text, length);
    return true;
  }
  return false;
}

void SpectrumCollection::clear() {
  spectra_.clear();
  header_.fill(0);
}

}  // namespace quillon
