#pragma once
// Scan events: the acquisition settings of a scan, and the filter line built from them.
#include <array>
#include <cstdint>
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

// Reads one event record at the cursor into `event` (its vectors are reused).
void readScanEvent(Cursor& cur, std::uint32_t version, ScanEvent& event);

// The scan's filter line, e.g. "FTMS + p NSI d sa Full ms2 797.1675@etd14.96 797.1675@hcd25.00 [..]".
// `decimals` is the run header's number of decimals for precursors and mass ranges.
// A code whose token the format facts do not give is refused with Unsupported.
std::string composeFilterLine(const ScanEvent& event, std::uint32_t version, int decimals, const Context& ctx,
                              int scan);

}  // namespace quillon::thermo
