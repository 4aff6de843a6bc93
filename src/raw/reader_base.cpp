/*
 * Averages the peak lists of scans chosen by filter line, and keeps the notices of the open file.
 * Chosen scans are pooled back to back with their start positions, then go through profile
 * averaging if all are profile, else through centroid clustering, and the cutoff is applied last.
 * The pool and start positions are members shared by these steps and are rebuilt on each call.
 */
#include "raw/reader_base.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace quillon {
namespace {

// 10 ppm as a ratio: at m/z 500 neighbours up to 0.005 apart join.
constexpr double ClusterPpm = 10e-6;

void dropBelow(double cutoff, PeakArray& peaks) {
  std::erase_if(peaks, [cutoff](const PeakPoint& p) { return p.intensity < cutoff; });
}

// Linear interpolation of the curve [begin, end) at x; 0 outside its range.
// `at` is the caller's running position, so a sweep over ascending x is linear.
double interpolate(const PeakPoint* begin, const PeakPoint* end, const PeakPoint*& at, double x) {
  if (begin == end || x < begin->mz || x > (end - 1)->mz) return 0.0;
  while (at + 1 < end && (at + 1)->mz <= x) ++at;
  // Both cases lie exactly on a point. Past here the next point's m/z is above x and this one's
  // below it, so the division cannot be by zero. Between (100, 10) and (100.4, 30), x = 100.1
  // gives 15.
  if (at + 1 == end || at->mz == x) return at->intensity;
  const PeakPoint& a = *at;
  const PeakPoint& b = *(at + 1);
  return a.intensity + (b.intensity - a.intensity) * (x - a.mz) / (b.mz - a.mz);
}

// The cast is needed because isalnum is undefined for negative char values.
bool continuesWord(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

}  // namespace

double isolationMzOr0(double mz) { return std::isfinite(mz) && mz > 0.0 ? mz : 0.0; }

bool filterLineMatches(std::string_view line, std::string_view filterText) {
  if (line.empty()) return false;
  // Only text ending in a letter or digit can run on into a longer word. An empty filter text
  // therefore matches every line that is not empty.
  bool wordEnd = !filterText.empty() && continuesWord(filterText.back());
  for (std::size_t at = line.find(filterText); at != std::string_view::npos;
       at = line.find(filterText, at + 1)) {
    std::size_t end = at + filterText.size();
    if (!wordEnd || end == line.size() || !continuesWord(line[end])) return true;
  }
  return false;
}

void RawFileReaderBase::averagedPeakList(int first, int last, std::string_view filterText, double cutoffValue,
                                         PeakArray& out) {
  out.clear();
  pooled_.clear();
  starts_.clear();
  first = std::max(first, 1);
  last = std::min(last, scanCount());
  bool allProfile = true;
  for (int scan = first; scan <= last; ++scan) {
    std::string line = scanFilter(scan);
    if (!filterLineMatches(line, filterText)) continue;
    peakList(scan, scan_);
    allProfile = allProfile && scanIsProfile(scan);
    starts_.push_back(pooled_.size());
    pooled_.insert(pooled_.end(), scan_.begin(), scan_.end());
  }
  if (starts_.empty()) return;
  // A matching scan without peaks still counts here, and so lowers the average.
  std::size_t scans = starts_.size();
  // An end marker, so scan s always spans starts_[s] to starts_[s + 1]: scans of 3 and 2 peaks
  // give 0, 3, 5.
  starts_.push_back(pooled_.size());
  if (allProfile)
    averageProfiles(scans, out);
  else
    averageCentroids(scans, out);
  dropBelow(cutoffValue, out);
}

void RawFileReaderBase::averageCentroids(std::size_t scans, PeakArray& out) {
  // Sorting mixes the scans, so starts_ no longer describes the pool after this.
  std::sort(pooled_.begin(), pooled_.end(),
            [](const PeakPoint& a, const PeakPoint& b) { return a.mz < b.mz; });
  std::size_t i = 0;
  while (i < pooled_.size()) {
    double weighted = 0.0, plain = 0.0, intensity = 0.0;
    std::size_t j = i;
    // Each peak is compared with its neighbour, not with the cluster's first, so 500.000, 500.004
    // and 500.008 form one cluster.
    do {
      weighted += pooled_[j].mz * pooled_[j].intensity;
      plain += pooled_[j].mz;
      intensity += pooled_[j].intensity;
      ++j;
    } while (j < pooled_.size() && pooled_[j].mz - pooled_[j - 1].mz <= pooled_[j - 1].mz * ClusterPpm);
    double mz = intensity != 0.0 ? weighted / intensity : plain / static_cast<double>(j - i);
    // Divides by all chosen scans, not by those holding the peak: an intensity of 400 found in one
    // of 4 scans becomes 100.
    out.push_back({mz, intensity / static_cast<double>(scans)});
    i = j;
  }
}

void RawFileReaderBase::averageProfiles(std::size_t scans, PeakArray& out) {
  std::size_t gridScan = 0;
  // The comparison is strict, so among equally long scans the first supplies the grid.
  for (std::size_t s = 1; s < scans; ++s)
    if (starts_[s + 1] - starts_[s] > starts_[gridScan + 1] - starts_[gridScan]) gridScan = s;
  for (std::size_t k = starts_[gridScan]; k < starts_[gridScan + 1]; ++k) out.push_back({pooled_[k].mz, 0.0});
  for (std::size_t s = 0; s < scans; ++s) {
    const PeakPoint* begin = pooled_.data() + starts_[s];
    const PeakPoint* end = pooled_.data() + starts_[s + 1];
    const PeakPoint* at = begin;
    for (PeakPoint& point : out) point.intensity += interpolate(begin, end, at, point.mz);
  }
  for (PeakPoint& point : out) point.intensity /= static_cast<double>(scans);
}

std::vector<std::string> RawFileReaderBase::takeNotices() {
  std::vector<std::string> taken;
  // noticed_ is left alone, so a text already taken is not queued again for the same file.
  taken.swap(notices_);
  return taken;
}

void RawFileReaderBase::addNotice(std::string text) {
  if (std::find(noticed_.begin(), noticed_.end(), text) != noticed_.end()) return;
  noticed_.push_back(text);
  notices_.push_back(std::move(text));
}

void RawFileReaderBase::clearNotices() {
  notices_.clear();
  noticed_.clear();
}

}  // namespace quillon
