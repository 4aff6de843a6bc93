/*
 * Judges charge by peaks well above the precursor, where fragments of a singly charged ion cannot
 * lie; no peaks gives 1.
 */
#include "raw/charge.h"

namespace quillon {

std::int32_t screenChargeState(double precursorMz, double /*upperMassLimit*/, const PeakPoint* peaks,
                               std::int32_t count) {
  double limit = precursorMz + 20.0;
  for (std::int32_t i = 0; i < count; ++i)
    if (peaks[i].mz >= limit) return 0;
  return 1;
}

}  // namespace quillon
