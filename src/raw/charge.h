#pragma once
// Charge-state screening and the (M+H)+ formula.
#include <cstdint>

#include "raw/raw_file_reader.h"

namespace quillon {

inline constexpr double ProtonMass = 1.00727649;

// 1 when no peak lies at or above precursorMz + 20 (judged singly charged), else 0.
std::int32_t screenChargeState(double precursorMz, double upperMassLimit, const PeakPoint* peaks,
                               std::int32_t count);

// charge * mz - (charge - 1) * ProtonMass.
inline double mhFromMz(std::int32_t charge, double mz) { return charge * mz - (charge - 1) * ProtonMass; }

}  // namespace quillon
