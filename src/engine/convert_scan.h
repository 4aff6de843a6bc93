#pragma once
// One scan into the working spectrum and the buffer of its output kind: routing,
// charge states, filters and the m/z window.
#include <array>

#include "engine/conversion_run.h"
#include "engine/ms1_averaging.h"
#include "raw/scan_kind.h"
#include "spectra/spectrum.h"

namespace quillon {

// What convertScan needs for the scans of one RAW file; the spectrum and the
// peak array are scratch reused from scan to scan.
struct ScanContext {
  const ConversionSettings& settings;
  RawFileReader& reader;
  std::array<SpectrumCollection, OutputKindCount>& buffers;
  ScanFilterSettings filters;
  double upperMassLimit = 0.0;
  Ms1Averaging* averaging = nullptr;  // set while MS1 output is averaged
  Spectrum working;
  PeakArray peaks;
  std::array<DropCounts, OutputKindCount> dropped{};  // scans of a wanted kind left out, by reason
};

// Classifies scan `scan` (retention time `rt`, already inside the window), refills
// ctx.working and adds it to its buffer. Returns the output kind it went to, or
// OutputKindCount when the scan was dropped (counted in ctx.dropped when its kind was wanted). Reader errors propagate; averaging
// with a width below 1 throws AverageWidthError.
OutputKind convertScan(ScanContext& ctx, int scan, double rt);

// The charge states of an MS2 or MS3 scan with `peaks` (the whole scan), added
// to `out` in increasing charge. Returns why none was added, or DropReasonCount.
DropReason assignChargeStates(const ConversionSettings& settings, const ScanInfo& info, const PeakArray& peaks,
                        double upperMassLimit, Spectrum& out);

}  // namespace quillon
