/*
 * Lists a file's MS1 scans once, then turns a scan's place in that list into the scan range whose
 * averaged peaks the reader is asked for.
 */
#include "engine/ms1_averaging.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "raw/scan_kind.h"

namespace quillon {

bool Ms1Averaging::collectMs1Scans(int lastScan, const std::atomic<bool>& stop) {
  ms1Scans_.clear();
  const ScanFilterSettings filters = settings_.scanFilters();
  for (int scan = reader_.nextScan(0); scan <= lastScan; scan = reader_.nextScan(scan)) {
    // A stop leaves the list partly filled, so windows must not be taken from it.
    if (stop.load()) return false;
    if (classifyScan(reader_, scan, filters).kind == ScanKind::Ms1) ms1Scans_.push_back(scan);
  }
  return true;
}

ScanWindow Ms1Averaging::windowFor(int scan) const {
  if (settings_.averageWidth < 1) throw AverageWidthError();
  if (ms1Scans_.empty()) return {scan, scan};
  // Needs the list in ascending order. With MS1 scans 1, 5, 9, 13 and width 1, scan 5 gives 1 to 9
  // and scan 1 gives 1 to 5. A scan past the last entry has index 4, and a width of at least 1
  // keeps `first` inside the list.
  const auto at = std::lower_bound(ms1Scans_.begin(), ms1Scans_.end(), scan);
  const std::int64_t index = at - ms1Scans_.begin();
  const std::int64_t size = static_cast<std::int64_t>(ms1Scans_.size());
  const std::int64_t width = settings_.averageWidth;
  const std::int64_t first = std::max<std::int64_t>(index - width, 0);
  const std::int64_t last = std::min<std::int64_t>(index + width, size - 1);
  return {ms1Scans_[static_cast<std::size_t>(first)], ms1Scans_[static_cast<std::size_t>(last)]};
}

void Ms1Averaging::averagedPeaks(int scan, PeakArray& out) {
  const ScanWindow window = windowFor(scan);
  const std::string_view filter =
      settings_.filterTextEnabled ? std::string_view(settings_.filterText) : "Full ms";
  reader_.averagedPeakList(window.first, window.last, filter, settings_.intensityCutoff, out);
}

}  // namespace quillon
