#pragma once
// A synthetic Orbitrap run in the synthetic RAW layout: cycles of one FT profile
// MS1 scan and 10-20 data-dependent FT centroid MS2 scans (HCD), with trailer
// fields of the labels and types an Orbitrap stores, and retention times at its
// scan rates (128 ms a profile scan, 32 ms a centroid scan). The same seed gives
// the same scans.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "thermo_synthetic.h"

namespace quillon::test {

// Templates none, 4 decimals, the Orbitrap's trailer fields.
SynthFile orbitrapLayout();

class SyntheticOrbitrap {
 public:
  using Add = std::function<std::uint64_t(const SynthScan&, const SynthEvent&)>;
  explicit SyntheticOrbitrap(std::uint64_t seed);
  ~SyntheticOrbitrap();

  // One cycle, each scan handed to `add`; gives back what the last `add` did.
  // MS1: 600-3000 profile peaks of 6-16 bins, each 8 or more bins from the next
  // (the reader puts 4 zeros on either side of each), one centroid per peak.
  // MS2: 100-1000 centroids from 110 up to the fragment limit.
  std::uint64_t cycle(const Add& add);
  int scans() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Cycles until the file holds at least `bytes` of scan data; gives back the scan count.
int writeOrbitrapRun(const std::string& path, std::uint64_t bytes, std::uint64_t seed);

}  // namespace quillon::test
