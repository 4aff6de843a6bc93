#pragma once
// Scan events: the acquisition settings of a scan, and the filter line built from them.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "raw/thermo/raw_source.h"

namespace quillon::thermo {

struct Reaction {
  double precursorMz = 0.0;
  double width = 0.0;
  double energy = 0.0;
  std::uint32_t wordA = 0;  // (activation code << 1) | flag
  std::uint32_t wordB = 0;
};

struct MassRange {
  double low = 0.0;
  double high = 0.0;
};

struct ScanEvent {
  std::array<std::uint8_t, 136> preamble{};
  std::size_t preambleSize = 0;
  std::vector<Reaction> reactions;
  std::vector<MassRange> ranges;
  std::vector<double> coefficients;
};

// Preamble size of an event record in this version.
std::size_t eventPreambleSize(std::uint32_t version);

// The precursor m/z of the event's last stage as stored; 0 for events without
// one (MS1, parent-ion and neutral-loss scans).
double lastStagePrecursorMz(const ScanEvent& event);

// Reads one event record at the cursor into `event` (its vectors are reused).
void readScanEvent(Cursor& cur, std::uint32_t version, ScanEvent& event);

// A code of the event that the filter line shows in a stand-in form because no
// filter-line form of it is verified: `what` names it ("analyzer code 9"),
// `shownAs` is the text written in its place ("analyzer9").
struct UnverifiedCode {
  std::string what;
  std::string shownAs;
};

// What a filter line shows beyond the event's own bytes.
struct FilterSettings {
  int decimals = 2;  // the run header's decimals for precursors and mass ranges
  // The FAIMS compensation voltage ("cv=" token) when FAIMS was on for the scan.
  std::optional<double> compensationVoltage;
};

// The scan's filter line, e.g. "FTMS + p NSI d sa Full ms2 797.1675@etd14.96 797.1675@hcd25.00 [..]".
// A code without a verified token is written in a stand-in form that no real
// token uses, and reported in `unverified` (cleared first), so one scan's unknown
// wording never stops a file.
std::string composeFilterLine(const ScanEvent& event, std::uint32_t version, const FilterSettings& settings,
                              std::vector<UnverifiedCode>& unverified);

}  // namespace quillon::thermo
