#include "spectra/spectrum.h"

#include <algorithm>
#include <cstring>

namespace quillon {

void Spectrum::sortPeaks() {
  // Unordered m/z values (NaN) go last: std::sort needs a strict weak order or it
  // may run past the ends of the list.
  std::sort(peaks_.begin(), peaks_.end(),
            [](const Peak& a, const Peak& b) { return a.mz < b.mz || (b.mz != b.mz && a.mz == a.mz); });
}

void Spectrum::reset() {
  peaks_.clear();
  chargeStates_.clear();
  retentionTime_ = 0.0f;
  startScanNumber_ = 0;
  endScanNumber_ = 0;
  precursorMz_ = 0.0;
  scanKind_ = ScanKind::Skip;
  ionInjectionTime_ = 0.0f;
  basePeakIntensity_ = 0.0f;
  conversionA_ = 0.0;
  conversionB_ = 0.0;
  totalIonCurrent_ = 0.0;
  nativeId_.clear();
  isolationMz_ = 0.0;
  retentionMinutes_ = 0.0;
  basePeakMz_ = 0.0;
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
