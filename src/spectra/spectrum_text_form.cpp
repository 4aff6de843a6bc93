// Text form: tab-separated S, I and Z lines, then one "m/z intensity" line per peak.
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <span>
#include <utility>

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
  putInteger(out, s.firstScan);
  out.put("\t", 1);
  putInteger(out, s.lastScan);
  if (carriesPrecursor(s.scanKind)) {
    out.put("\t", 1);
    putFixed(out, s.precursorMz, precursorDecimals);
  }
  out.put("\n", 1);
}

void putInfoLines(OutputFile& out, const Spectrum& s) {
  if (s.retentionTime > 0) putInfoLine(out, "I\tRTime\t", s.retentionTime, 4);
  if (s.basePeakIntensity > 0) putInfoLine(out, "I\tBPI\t", s.basePeakIntensity, 2);
  if (s.basePeakMz > 0) putInfoLine(out, "I\tBPM\t", s.basePeakMz, 4);
  if (s.conversionA != 0) putInfoLine(out, "I\tConvA\t", s.conversionA, 4);
  if (s.conversionB != 0) putInfoLine(out, "I\tConvB\t", s.conversionB, 4);
  if (s.totalIonCurrent > 0) putInfoLine(out, "I\tTIC\t", s.totalIonCurrent, 2);
  if (s.ionInjectionTime > 0) putInfoLine(out, "I\tIIT\t", s.ionInjectionTime, 4);
}

void putChargeLines(OutputFile& out, const Spectrum& s, int precursorDecimals) {
  for (const ChargeState& z : s.chargeStates) {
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

// The peak-line rule for the intensity text t of `length` characters at q decimals
// (at most MaxExactDecimals): a t that starts with 0 is written as 0 and a t that
// ends in 0 with one decimal fewer. Returns the length to write.
std::size_t trimmedIntensity(const char* t, std::size_t length, int q) {
  if (length > 2 && q > 0) {
    if (t[0] == '0') return 1;
    // t is within half a unit of the q-th decimal of the value, so at one decimal
    // fewer the value rounds to t without its last zero (and its point at q = 1).
    if (t[length - 1] == '0') return length - (q == 1 ? 2 : 1);
  }
  return length;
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
  const std::size_t length = trimmedIntensity(t, formatFixed(t, intensity, q), q);
  t[length] = '\n';
  out.commit(length + 1);
}

// The lines of the usual precisions, each line formatted in one reserved room.
template <int P, int Q>
void putPeakLinesAt(OutputFile& out, std::span<const Peak> peaks) {
  constexpr std::size_t lineRoom = fixedCapacity(P) + 1 + fixedCapacity(Q) + 1;
  for (const Peak& peak : peaks) {
    char* const line = out.reserve(lineRoom);
    const std::size_t mzLength = formatFixedAt<P>(line, peak.mz);
    line[mzLength] = ' ';
    char* const t = line + mzLength + 1;
    const std::size_t length = trimmedIntensity(t, formatFixedAt<Q>(t, peak.intensity), Q);
    t[length] = '\n';
    out.commit(mzLength + 1 + length + 1);
  }
}

using PutPeakLines = void (*)(OutputFile&, std::span<const Peak>);
constexpr int Precisions = FixedAtDecimals + 1;

template <int... I>
constexpr std::array<PutPeakLines, sizeof...(I)> peakLineTable(std::integer_sequence<int, I...>) {
  return {&putPeakLinesAt<I / Precisions, I % Precisions>...};
}

constexpr auto PeakLinesAt = peakLineTable(std::make_integer_sequence<int, Precisions * Precisions>());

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
  if (mzDecimals >= 0 && mzDecimals < Precisions && intensityDecimals >= 0 &&
      intensityDecimals < Precisions) {
    PeakLinesAt[static_cast<std::size_t>(mzDecimals * Precisions + intensityDecimals)](out, s.peaks);
    return;
  }
  for (const Peak& peak : s.peaks) putPeakLine(out, peak, mzDecimals, intensityDecimals);
}

}  // namespace quillon
