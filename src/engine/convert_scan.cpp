/*
 * Takes one scan at a time from the reader to the buffer of its output kind. readScan classifies
 * the scan while the reader is still inside its call, and so decides whether peaks are fetched at
 * all; convertRead then works from that record alone, except for averaged MS1 peaks, which it asks
 * of the averaging. Peaks handed over undecoded must be decoded between the two steps, because
 * convertRead counts and copies them. The fate convertRead returns is what countFate turns into a
 * ledger row for a scan left out.
 */
#include "engine/convert_scan.h"

#include <cassert>
#include <cstdint>
#include <utility>

#include "raw/charge.h"

namespace quillon {
namespace {

bool wants(const ConversionSettings& s, ScanKind kind) {
  const OutputKind out = outputKindOf(kind);
  return out != OutputKindCount && keepsRecords(s, out);
}

// Both limits are exclusive: with 700 and 4000, an mh of exactly 700 adds nothing.
void addIfInMassWindow(const ConversionSettings& s, std::int32_t charge, double mh, Spectrum& out) {
  if (s.ms2MinMH < mh && mh < s.ms2MaxMH) out.chargeStates.push_back({charge, mh});
}

DropReason noChargeUnlessAdded(const Spectrum& out) {
  return out.chargeStates.empty() ? DropNoCharge : DropReasonCount;
}

void fillScanValues(Spectrum& out, const ScanRead& r) {
  out.firstScan = r.scan;
  out.lastScan = r.scan;
  out.retentionTime = static_cast<float>(r.rt);
  out.scanKind = r.info.kind;
  out.basePeakIntensity = static_cast<float>(r.details.header.basePeakIntensity);
  out.basePeakMz = r.details.header.basePeakMz;
  out.conversionA = r.conversionA;
  out.conversionB = r.conversionB;
  out.totalIonCurrent = r.details.header.totalIonCurrent;
  out.ionInjectionTime = static_cast<float>(r.details.injectionTime);
  out.retentionMinutes = r.rt;
  out.nativeId = r.details.nativeId;  // only the MGF form writes it
  out.isolationMz = r.fileIsolationMz;
}

// Both ends are inclusive, and the order of the peaks is kept. A spectrum left with no peaks here
// is still added to its buffer.
void copyPeaksInWindow(const ConversionSettings& s, const PeakArray& peaks, Spectrum& out) {
  for (const PeakPoint& p : peaks) {
    if (s.mzMin <= p.mz && p.mz <= s.mzMax) out.peaks.push_back({p.mz, static_cast<float>(p.intensity)});
  }
}

}  // namespace

// The peak minimum is tested on the whole scan, before the m/z window is applied: at 75, a scan of
// 74 peaks is dropped and one of 75 goes on.
DropReason assignChargeStates(const ConversionSettings& s, const ScanInfo& info, const PeakArray& peaks,
                              double upperMassLimit, Spectrum& out) {
  const auto count = static_cast<std::int32_t>(peaks.size());
  if (count < s.ms2MinPeaks) return DropFewPeaks;
  std::int32_t z = s.chargeFromPrecursor ? info.charge : 0;
  // Screening runs only when the precursor's own charge is switched off or is 0, so a known charge
  // wins over a screened one.
  if (s.chargeScreening && z == 0)
    z = screenChargeState(info.precursorMz, upperMassLimit, peaks.data(), count);
  if (z > 0) {
    if (z > 5 && !s.allowChargeAbove5) return DropChargeAbove5;
    const double mz =
        s.usePrecursorMonoMz && info.monoisotopicMz > 0 ? info.monoisotopicMz : info.precursorMz;
    addIfInMassWindow(s, z, mhFromMz(z, mz), out);
    return noChargeUnlessAdded(out);
  }
  // With no single charge settled, several are tried: 1, 2 and 3 by default, or 2 and 3 with
  // screening on; 4 and 5 need their own settings. Each one must still pass the mass window.
  for (std::int32_t c = s.chargeScreening ? 2 : 1; c <= 5; ++c) {
    if ((c == 4 && !s.considerCharge4) || (c == 5 && !s.considerCharge5)) continue;
    addIfInMassWindow(s, c, mhFromMz(c, info.precursorMz), out);
  }
  return noChargeUnlessAdded(out);
}

bool readScan(RawFileReader& reader, const ScanReading& how, int scan, double rt, ScanRead& out,
              bool undecoded) {
  out.scan = scan;
  out.rt = rt;
  // The peaks are asked for once the scan's kind says whether they are wanted:
  // a scan nobody wants them of is never decoded.
  const auto choose = [&](const ScanRecord& r) {
    out.info = classifyScan(r, how.filters);
    out.fileIsolationMz = 0.0;
    const bool mgf = how.mgf && out.info.kind == ScanKind::Ms2;
    if ((how.settings.exactPrecursor || mgf) && carriesPrecursor(out.info.kind)) {
      // The filter line rounds the precursor (367.22 for 367.21597); a reader
      // without the stored value gives 0 and the filter line's value stays.
      const double exact = r.isolationMz;
      out.fileIsolationMz = exact > 0.0 ? exact : out.info.precursorMz;
      // Replaced before convertRead runs, so the masses of the charge states follow the exact
      // value too. For MGF alone only fileIsolationMz takes 367.21597, and info.precursorMz stays
      // 367.22.
      if (how.settings.exactPrecursor && exact > 0.0) out.info.precursorMz = exact;
    }
    const bool wanted = wants(how.settings, out.info.kind) || (how.tandemPeaks && isTandem(out.info.kind));
    // False for an averaged MS1 scan even if its own peaks are read for another use, which tells
    // convertRead to fetch the average instead.
    out.hasPeaks = wanted && !(out.info.kind == ScanKind::Ms1 && how.averaging);
    const bool rawMs1 = how.ms1Peaks && out.info.kind == ScanKind::Ms1;
    if (!out.hasPeaks && !how.mzml && !rawMs1) return RecordPeaks::None;
    return undecoded ? RecordPeaks::UndecodedIfPossible : RecordPeaks::Decoded;
  };
  reader.readRecord(scan, out, choose, how.mzml);
  return out.undecoded;
}

bool readWhole(RawFileReader& reader, int scan, ScanRead& out, bool undecoded) {
  out.hasPeaks = false;
  reader.readRecord(scan, out, undecoded ? RecordPeaks::UndecodedIfPossible : RecordPeaks::Decoded, true);
  return out.undecoded;
}

// Expects a record filled by readScan, since info and hasPeaks steer every branch. A wanted scan
// without hasPeaks needs ctx.averaging set.
ScanFate convertRead(ScanContext& ctx, ScanRead& r) {
  const ConversionSettings& s = ctx.settings;
  const ScanInfo& info = r.info;
  Spectrum& out = ctx.working;
  // The last scan may have moved this record away or left it half filled when it was dropped.
  out.reset();
  const bool wanted = wants(s, info.kind);
  const bool charged = wanted && isTandem(info.kind);
  fillScanValues(out, r);
  ScanFate fate;
  if (charged) {
    fate.dropped = assignChargeStates(s, info, r.peaks, ctx.upperMassLimit, out);
  }
  if (wanted && carriesPrecursor(info.kind)) out.precursorMz = info.precursorMz;
  // An unwanted scan leaves with both fields of the fate unset, which countFate reads as not asked
  // for or skipped.
  if (!wanted || (charged && out.chargeStates.empty())) return fate;
  if (!r.hasPeaks) {  // an averaged MS1 scan
    assert(std::this_thread::get_id() == ctx.readerThread);  // never beside a reading thread
    ctx.averaging->averagedPeaks(r.scan, ctx.averaged);
    if (ctx.averaged.empty()) {
      fate.dropped = DropAveragedEmpty;
      return fate;
    }
  }
  const PeakArray& peaks = r.hasPeaks ? r.peaks : ctx.averaged;
  out.peaks.reserve(peaks.size());
  copyPeaksInWindow(s, peaks, out);
  fate.kept = outputKindOf(info.kind);
  ctx.buffers[fate.kept].addSpectrum(std::move(out));  // the next scan resets the working record
  return fate;
}

void countFate(ScanLedger& ledger, const ScanInfo& info, const ScanFate& fate) {
  if (fate.kept != OutputKindCount) return;
  const OutputKind kind = outputKindOf(info.kind);
  if (fate.dropped != DropReasonCount) {
    ++ledger.dropped[kind][fate.dropped];
  } else if (kind != OutputKindCount) {
    // The kind has an output but no setting dropped the scan, so that output was not requested.
    ++ledger.notAsked[kind];
  } else {
    const SkipReason reason = info.skipped == SkipReason::None ? SkipReason::Unclassified : info.skipped;
    ++ledger.skipped[static_cast<int>(reason)];
  }
}

}  // namespace quillon
