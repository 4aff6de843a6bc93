#pragma once
// The run header and the streams between it and the scan index.
#include <cstdint>
#include <string>
#include <vector>

#include "raw/thermo/generic_record.h"
#include "raw/thermo/raw_source.h"
#include "raw/thermo/scan_event.h"

namespace quillon::thermo {

struct RunHeader {
  std::uint64_t address = 0;
  std::uint64_t end = 0;
  std::uint32_t firstScan = 0;
  std::uint32_t lastScan = 0;
  std::uint32_t statusCount = 0;
  std::uint32_t errorCount = 0;
  std::uint64_t indexAddr = 0;
  std::uint64_t dataAddr = 0;
  std::uint64_t statusAddr = 0;
  std::uint64_t errorAddr = 0;
  std::uint64_t eventsAddr = 0;
  std::uint64_t trailerAddr = 0;
  double lowMz = 0.0;
  double highMz = 0.0;
  std::uint32_t eventCount = 0;
  std::uint32_t trailerCount = 0;
  std::uint32_t segmentCount = 0;
  std::uint32_t decimals = 0;  // for precursors and mass ranges in filter lines

  // An empty acquisition stores first = last = 0.
  std::uint32_t scanCount() const { return firstScan == 0 ? 0 : lastScan - firstScan + 1; }
};

// Reads the run header at the cursor and checks its own-address anchor.
RunHeader readRunHeader(Cursor& cur, std::uint32_t version);

struct RunMetadata {
  GenericHeader trailer;                          // trailer-extra fields
  std::vector<std::vector<ScanEvent>> templates;  // [segment][event]
  std::string model;
  std::string name;  // the instrument's own name when it is not its model ("MA10516")
  std::string serial;
  std::string software;
};

// Walks InstID, the status log, the error log, the event templates, the
// trailer-extra header and the tune data, checking that each stream ends where
// the run header places the next one; the tune data must end at the scan index.
RunMetadata readRunMetadata(Cursor& cur, const RunHeader& rh, std::uint32_t version);

// A structure anchor that did not hold: BadData naming both positions.
[[noreturn]] void anchorFailed(const Context& ctx, const char* stream, std::uint64_t ends, const char* next,
                               std::uint64_t starts);

}  // namespace quillon::thermo
