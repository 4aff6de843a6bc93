#pragma once
// MS1 averaging: each written MS1 spectrum carries the reader's average over the
// MS1 scans around it, `averageWidth` on each side, the window cut at the file's ends.
#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/conversion_settings.h"
#include "raw/raw_file_reader.h"

namespace quillon {

// An averaging width below 1: it would fail every file alike, so the run ends.
class AverageWidthError : public std::runtime_error {
 public:
  AverageWidthError() : std::runtime_error("Average scans must have a value greater than 0.") {}
};

struct ScanWindow {
  int first = 0;
  int last = 0;
};

class Ms1Averaging {
 public:
  Ms1Averaging(const ConversionSettings& settings, RawFileReader& reader)
      : settings_(settings), reader_(reader) {}

  // One classification pass over scans 1..lastScan collecting the MS1 scans;
  // false when `stop` was set before its end.
  bool collectMs1Scans(int lastScan, const std::atomic<bool>& stop);
  const std::vector<int>& ms1Scans() const { return ms1Scans_; }

  // The window around `scan`, centred on its own place in the MS1 scan list.
  // Throws AverageWidthError for a width below 1.
  ScanWindow windowFor(int scan) const;
  // Replaces `out` with the averaged peaks of the window around `scan`.
  void averagedPeaks(int scan, PeakArray& out);

 private:
  const ConversionSettings& settings_;
  RawFileReader& reader_;
  std::vector<int> ms1Scans_;
};

}  // namespace quillon
