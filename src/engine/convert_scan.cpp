#include "engine/convert_scan.h"

#include <cstdint>
#include <utility>

#include "raw/charge.h"

namespace quillon {
namespace {

bool wants(const ConversionSettings& s, ScanKind kind) {
  const OutputKind out = outputKindOf(kind);
  return out != OutputKindCount && wanted(s, out);
}

void addIfInMassWindow(const ConversionSettings& s, std::int32_t charge, double mh, Spectrum& out) {
  if (s.ms2MinMH < mh && mh < s.ms2MaxMH) out.addChargeState(charge, mh);
}

DropReason noChargeUnlessAdded(const Spectrum& out) {
  return out.chargeStateCount() == 0 ? DropNoCharge : DropReasonCount;
}

void fillScanValues(Spectrum& out, int scan, double rt, ScanKind kind, RawFileReader& reader) {
  const float injection = static_cast<float>(reader.trailerValue(scan, "Ion Injection Time (ms):"));
  const double conversionA = reader.trailerValue(scan, "Conversion Parameter A:");
  const double conversionB = reader.trailerValue(scan, "Conversion Parameter B:");
  const ScanHeader header = reader.scanHeader(scan);
  out.setScanNumber(scan, false);
  out.setScanNumber(scan, true);
  out.setRetentionTime(static_cast<float>(rt));
  out.setScanKind(kind);
  out.setBasePeakIntensity(static_cast<float>(header.basePeakIntensity));
  out.setBasePeakMz(header.basePeakMz);
  out.setConversionA(conversionA);
  out.setConversionB(conversionB);
  out.setTotalIonCurrent(header.totalIonCurrent);
  out.setIonInjectionTime(injection);
}

void copyPeaksInWindow(const ConversionSettings& s, const PeakArray& peaks, Spectrum& out) {
  for (const PeakPoint& p : peaks) {
    if (s.mzMin <= p.mz && p.mz <= s.mzMax) out.addPeak(p.mz, static_cast<float>(p.intensity));
  }
}

}  // namespace

DropReason assignChargeStates(const ConversionSettings& s, const ScanInfo& info, const PeakArray& peaks,
                              double upperMassLimit, Spectrum& out) {
  const auto count = static_cast<std::int32_t>(peaks.size());
  if (count < s.ms2MinPeaks) return DropFewPeaks;
  std::int32_t z = s.chargeFromPrecursor ? info.charge : 0;
  if (s.chargeScreening && z == 0)
    z = screenChargeState(info.precursorMz, upperMassLimit, peaks.data(), count);
  if (z > 0) {
    if (z > 5 && !s.allowChargeAbove5) return DropChargeAbove5;
    const double mz =
        s.usePrecursorMonoMz && info.monoisotopicMz > 0 ? info.monoisotopicMz : info.precursorMz;
    addIfInMassWindow(s, z, mhFromMz(z, mz), out);
    return noChargeUnlessAdded(out);
  }
  for (std::int32_t c = s.chargeScreening ? 2 : 1; c <= 5; ++c) {
    if ((c == 4 && !s.considerCharge4) || (c == 5 && !s.considerCharge5)) continue;
    addIfInMassWindow(s, c, mhFromMz(c, info.precursorMz), out);
  }
  return noChargeUnlessAdded(out);
}

OutputKind convertScan(ScanContext& ctx, int scan, double rt) {
  const ConversionSettings& s = ctx.settings;
  const ScanInfo info = classifyScan(ctx.reader, scan, ctx.filters);
  Spectrum& out = ctx.working;
  out.reset();
  const bool wanted = wants(s, info.kind);
  const bool charged = wanted && (info.kind == ScanKind::Ms2 || info.kind == ScanKind::Ms3);
  fillScanValues(out, scan, rt, info.kind, ctx.reader);
  if (charged) {
    ctx.reader.peakList(scan, ctx.peaks);
    const DropReason reason = assignChargeStates(s, info, ctx.peaks, ctx.upperMassLimit, out);
    if (reason != DropReasonCount) ++ctx.dropped[outputKindOf(info.kind)][reason];
  }
  if (charged || (wanted && info.kind == ScanKind::Srm)) out.setPrecursorMz(info.precursorMz);
  if (!wanted || (charged && out.chargeStateCount() == 0)) return OutputKindCount;
  if (info.kind == ScanKind::Ms1 && ctx.averaging != nullptr) {
    ctx.averaging->averagedPeaks(scan, ctx.peaks);
    if (ctx.peaks.empty()) return OutputKindCount;
  } else if (!charged) {
    ctx.reader.peakList(scan, ctx.peaks);
  }
  out.reservePeaks(ctx.peaks.size());
  copyPeaksInWindow(s, ctx.peaks, out);
  const OutputKind kind = outputKindOf(info.kind);
  ctx.buffers[kind].addSpectrum(std::move(out));  // the next scan resets the working record
  return kind;
}

}  // namespace quillon
