// Text form: tab-separated S, I and Z lines, then one "m/z intensity" line per peak.
#include <charconv>
#include <cmath>
#include <cstring>

#include "base/kinds.h"
#include "spectra/number_format.h"
#include "spectra/spectrum_forms.h"

namespace quillon {
namespace {

constexpr std::size_t IntegerRoom = 12;

void putText(OutputFile& out, const char* text) { out.put(text, std::strlen(text)); }

void putInteger(OutputFile& out, std::int32_t value) {
  char* p = out.reserve(IntegerRoom);
  out.commit(static_cast<std::size_t>(std::to_chars(p, p + IntegerRoom, value).ptr - p));
}

// "%.*f" of any precision: decimals past the exact expansion are zeros.
void putFixed(OutputFile& out, double value, int decimals) {
  out.commit(formatFixed(out.reserve(fixedCapacity(decimals)), value, decimals));
  if (decimals > MaxExactDecimals && std::isfinite(value)) {
    out.putRepeated('0', static_cast<std::size_t>(decimals - MaxExactDecimals));
  }
}

void putInfoLine(OutputFile& out, const char* label, double value, int decimals) {
  putText(out, label);
  putFixed(out, value, decimals);
  out.put("\n", 1);
}

void putScanLine(OutputFile& out, const Spectrum& s, int precursorDecimals) {
  out.put("S\t", 2);
  putInteger(out, s.scanNumber(false));
  out.put("\t", 1);
  putInteger(out, s.scanNumber(true));
  if (carriesPrecursor(s.scanKind())) {
    out.put("\t", 1);
    putFixed(out, s.precursorMz(), precursorDecimals);
  }
  out.put("\n", 1);
}

void putInfoLines(OutputFile& out, const Spectrum& s) {
  if (s.retentionTime() > 0) putInfoLine(out, "I\tRTime\t", s.retentionTime(), 4);
  if (s.basePeakIntensity() > 0) putInfoLine(out, "I\tBPI\t", s.basePeakIntensity(), 2);
  if (s.basePeakMz() > 0) putInfoLine(out, "I\tBPM\t", s.basePeakMz(), 4);
  if (s.conversionA() != 0) putInfoLine(out, "I\tConvA\t", s.conversionA(), 4);
  if (s.conversionB() != 0) putInfoLine(out, "I\tConvB\t", s.conversionB(), 4);
  if (s.totalIonCurrent() > 0) putInfoLine(out, "I\tTIC\t", s.totalIonCurrent(), 2);
  if (s.ionInjectionTime() > 0) putInfoLine(out, "I\tIIT\t", s.ionInjectionTime(), 4);
}

void putChargeLines(OutputFile& out, const Spectrum& s, int precursorDecimals) {
  for (const ChargeState& z : s.allChargeStates()) {
    out.put("Z\t", 2);
    putInteger(out, z.charge);
    out.put("\t", 1);
    putFixed(out, z.mass, precursorDecimals);
    out.put("\n", 1);
  }
}

// The peak-line rule for the intensity: formatted at q decimals into the scratch
// text t, a t that starts with 0 is written as 0 and a t that ends in 0 is written
// with one decimal fewer. Decimals past MaxExactDecimals are zeros: t then ends in 0.
void putHugePrecisionIntensity(OutputFile& out, double intensity, int q) {
  char t[fixedCapacity(MaxExactDecimals)];
  const std::size_t length = formatFixed(t, intensity, q);
  if (!std::isfinite(intensity)) {
    out.put(t, length);
  } else if (t[0] == '0') {
    out.put("0", 1);
  } else {
    putFixed(out, intensity, q - 1);
  }
}

// One peak line. The scratch text t is formatted straight into the output buffer.
void putPeakLine(OutputFile& out, const Peak& peak, int p, int q) {
  putFixed(out, peak.mz, p);
  out.put(" ", 1);
  const double intensity = peak.intensity;
  if (q > MaxExactDecimals) {
    putHugePrecisionIntensity(out, intensity, q);
    out.put("\n", 1);
    return;
  }
  char* t = out.reserve(fixedCapacity(q) + 1);
  std::size_t length = formatFixed(t, intensity, q);
  if (length > 2 && q > 0) {
    if (t[0] == '0') {
      length = 1;
    } else if (t[length - 1] == '0') {
      // t is within half a unit of the q-th decimal of the value, so at one decimal
      // fewer the value rounds to t without its last zero (and its point at q = 1).
      length -= q == 1 ? 2 : 1;
    }
  }
  t[length] = '\n';
  out.commit(length + 1);
}

}  // namespace

void writeTextHeader(OutputFile& out, const RunHeader& header) {
  for (int slot = 0; slot < RunHeaderSlots; ++slot) {
    const char* line = header.data() + slot * RunHeaderSlotSize;
    if (line[0] == '\0') continue;
    out.put("H\t", 2);
    out.put(line, strnlen(line, RunHeaderSlotSize));
  }
}

void writeTextSpectrumHeader(OutputFile& out, const Spectrum& s, int precursorDecimals) {
  putScanLine(out, s, precursorDecimals);
  putInfoLines(out, s);
  putChargeLines(out, s, precursorDecimals);
}

void writeTextPeaks(OutputFile& out, const Spectrum& s, int mzDecimals, int intensityDecimals) {
  for (const Peak& peak : s.allPeaks()) putPeakLine(out, peak, mzDecimals, intensityDecimals);
}

}  // namespace quillon
