#pragma once
// Filter lines composed from spectrum metadata, for files that carry none.
#include <string>
#include <vector>

namespace quillon::raw {

struct PrecursorDescription {
  double mz = 0.0;
  std::string activation;  // lower case: cid, hcd, etd, ...; empty when unknown
  bool hasEnergy = false;
  double energy = 0.0;
  bool known = true;  // false: an earlier stage of which the file tells nothing
};

struct ScanDescription {
  std::string analyzer;    // FTMS, ITMS, TOFMS; empty when unknown
  char polarity = 0;       // '+', '-' or 0
  char mode = 0;           // 'c' centroid, 'p' profile, or 0
  std::string ionization;  // ESI, NSI, APCI, MALDI, ...; empty when unknown
  int msLevel = 0;         // 0 = unknown
  bool zoom = false;
  bool srm = false;
  std::vector<PrecursorDescription> precursors;
  bool hasRange = false;
  double low = 0.0;
  double high = 0.0;
};

// In the instrument's own style, e.g. "FTMS + p ESI Full ms [200.00-2000.00]",
// "ITMS + c ESI Full ms2 810.79@cid35.00 [210.00-1635.00]", "Z ms [..]",
// "SRM ms2 500.25@cid35.00 [..]". Unknown parts are left out; a precursor
// keeps its "@" even without a known activation, since "@" is what marks a
// scan with a precursor. An unknown earlier stage prints as a bare "@", so that
// the last precursor of an MSn line stays the one the tandem rules read.
std::string composeFilterLine(const ScanDescription& scan);

// True for an MSn scan (level n > 2) that lists some but fewer than n - 1 precursors.
bool lacksEarlierStages(const ScanDescription& scan);

// Fills the earlier stages of an MSn scan (level n > 2) that lists fewer than
// n - 1 precursors: the last ones of `parents` (the parent spectrum's stages,
// first to last), then unknown stages for what neither tells.
void completeEarlierStages(ScanDescription& scan, const std::vector<PrecursorDescription>& parents);

// "%.2f" without the locale.
void appendFixed2(std::string& out, double value);

}  // namespace quillon::raw
