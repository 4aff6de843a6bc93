#pragma once
// One scan into the working spectrum and the buffer of its output kind: routing,
// charge states, filters and the m/z window.
#include <array>
#include <memory>
#include <thread>

#include "engine/conversion_run.h"
#include "engine/ms1_averaging.h"
#include "raw/scan_kind.h"
#include "spectra/spectrum.h"

namespace quillon {

// A scan as the walk hands it on: the reader's record of it (its details, the
// trailer values, its peaks or their undecoded form), read in one call so that
// reading and converting can run on different threads, and what converting
// makes of it first.
struct ScanRead : ScanRecord {
  int scan = 0;
  double rt = 0.0;
  ScanInfo info;
  bool hasPeaks = false;  // false: not wanted, or MS1 averaged when converted
  // `peaks` are read also when not hasPeaks, for the mzML file and the matrix;
  // `details` whole for the mzML file, which takes every scan whole.
  // For the MGF file, its precursor's isolation m/z as the file stores it
  // (else the filter line's); 0 for other scans.
  double fileIsolationMz = 0.0;
};

// What readScan needs to know of the run.
struct ScanReading {
  const ConversionSettings& settings;
  ScanFilterSettings filters;
  bool averaging = false;  // MS1 peaks come from the averaging, not the scan
  bool tandemPeaks = false;  // MS2/MS3 peaks also when not wanted: the report counts them
  bool mgf = false;          // MS2 records carry what the MGF file writes
  bool mzml = false;         // every scan's details and peaks, for the mzML file
  bool ms1Peaks = false;     // MS1 peaks as the scan holds them, for the MSMAT rows
  // Classified and its values read for the spectrum files, the report or the
  // matrix; false: the mzML file alone, which takes each scan whole.
  bool classify = true;
};

// Fills `out` for scan `scan` at retention time `rt` with one reader call:
// classification, the scan's values and, when the scan is wanted, its peaks.
// Reader errors propagate as converting the scan on one thread met them. With
// `undecoded`, peaks the reader can hand over undecoded go to `out.encoded`
// instead (and true is returned): `out.peaks` is filled once they are decoded.
bool readScan(RawFileReader& reader, const ScanReading& how, int scan, double rt, ScanRead& out,
              bool undecoded = false);
// What the mzML file takes of a scan outside the retention-time window, which
// is not converted: its details and peaks, read as readScan reads them.
bool readWhole(RawFileReader& reader, int scan, ScanRead& out, bool undecoded = false);

// What convertRead needs for the scans of one RAW file; the spectrum and the
// average are scratch reused from scan to scan.
struct ScanContext {
  const ConversionSettings& settings;
  RawFileReader& reader;
  std::array<SpectrumCollection, OutputKindCount>& buffers;
  ScanFilterSettings filters;
  double upperMassLimit = 0.0;
  Ms1Averaging* averaging = nullptr;  // set while MS1 output is averaged
  Spectrum working;
  PeakArray averaged;  // an MS1 scan's average: its own peaks stay for the mzML file
  // The thread that calls the reader during the walk; the averaging's reads
  // come from the converting side and are made only on it.
  std::thread::id readerThread = std::this_thread::get_id();
};

// What became of a converted scan: the kind it was kept as (OutputKindCount:
// none) and, when a wanted scan was left out, the setting that left it out.
struct ScanFate {
  OutputKind kept = OutputKindCount;
  DropReason dropped = DropReasonCount;
};

// Enters a scan that was left out in the row of `ledger` its fate falls in:
// dropped by a setting, not asked for, or of no output kind. Kept scans are counted when written.
void countFate(ScanLedger& ledger, const ScanInfo& info, const ScanFate& fate);

// Converts a scan readScan read: routing, charge states, filters and the m/z
// window, into ctx.working and the buffer of its kind; only the MS1
// averaging reads from ctx.reader here. `read.peaks` may be consumed.
ScanFate convertRead(ScanContext& ctx, ScanRead& read);

// The charge states of an MS2 or MS3 scan with `peaks` (the whole scan), added
// to `out` in increasing charge. Returns why none was added, or DropReasonCount.
DropReason assignChargeStates(const ConversionSettings& settings, const ScanInfo& info, const PeakArray& peaks,
                        double upperMassLimit, Spectrum& out);

}  // namespace quillon
