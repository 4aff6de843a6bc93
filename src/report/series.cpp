/*
 * Both containers trade resolution for bounded memory: when storage runs out, neighbours are
 * combined and each slot covers twice as much. MinMaxSeries groups points by arrival count,
 * whatever their x, while DoublingBins groups amounts by position. Their storage sizes are made
 * even so that slots pair off without a remainder. Readers get copies, so reading leaves later
 * adds undisturbed.
 */
#include "report/series.h"

#include <cmath>

namespace quillon::report {

MinMaxSeries::MinMaxSeries(std::size_t maxBuckets) : maxBuckets_(maxBuckets < 2 ? 2 : maxBuckets + maxBuckets % 2) {
  buckets_.reserve(maxBuckets_);
}

void MinMaxSeries::add(double x, double y) {
  const auto at = static_cast<std::size_t>(count_++);
  if (!buckets_.empty() && inLast_ < perBucket_) {
    Bucket& b = buckets_.back();
    // Strict comparisons keep the earliest of equal extremes.
    if (y < b.low.y) b.low = {x, y}, b.lowAt = at;
    if (y > b.high.y) b.high = {x, y}, b.highAt = at;
    ++inLast_;
    return;
  }
  // The last bucket is full here, as mergePairs needs: with 4 buckets, the fifth point leaves 2
  // buckets of 2 points and opens a third.
  if (buckets_.size() == maxBuckets_) mergePairs();
  buckets_.push_back({{x, y}, {x, y}, at, at});
  inLast_ = 1;
}

// Only full buckets are merged (the count is even and every bucket full), so
// each merged bucket is full again at twice the size.
void MinMaxSeries::mergePairs() {
  const std::size_t half = buckets_.size() / 2;
  for (std::size_t i = 0; i < half; ++i) {
    const Bucket& a = buckets_[2 * i];
    const Bucket& b = buckets_[2 * i + 1];
    Bucket m = a;
    if (b.low.y < m.low.y) m.low = b.low, m.lowAt = b.lowAt;
    if (b.high.y > m.high.y) m.high = b.high, m.highAt = b.highAt;
    buckets_[i] = m;
  }
  buckets_.resize(half);
  perBucket_ *= 2;
}

std::vector<SeriesPoint> MinMaxSeries::points() const {
  std::vector<SeriesPoint> out;
  out.reserve(buckets_.size() * 2);
  for (const Bucket& b : buckets_) {
    if (b.lowAt == b.highAt) {
      out.push_back(b.low);
    } else if (b.lowAt < b.highAt) {
      out.push_back(b.low);
      out.push_back(b.high);
    } else {
      out.push_back(b.high);
      out.push_back(b.low);
    }
  }
  return out;
}

template <typename Amount, typename Total>
DoublingBins<Amount, Total>::DoublingBins(double width, std::size_t maxBins)
    : width_(width > 0 ? width : 1.0), maxBins_(maxBins < 2 ? 2 : maxBins + maxBins % 2), bins_(maxBins_, 0) {}

template <typename Amount, typename Total>
void DoublingBins<Amount, Total>::add(double at, Amount amount) {
  if (!std::isfinite(at) || !std::isfinite(static_cast<double>(amount))) return;
  if (at < 0) at = 0;
  double index = std::floor(at / width_);
  // With 4 bins of width 1, position 9 doubles the width twice and lands in bin 2. Merging in
  // place works because bin i reads only bins not yet overwritten.
  while (index >= static_cast<double>(maxBins_)) {
    for (std::size_t i = 0; i < maxBins_ / 2; ++i) bins_[i] = bins_[2 * i] + bins_[2 * i + 1];
    for (std::size_t i = maxBins_ / 2; i < maxBins_; ++i) bins_[i] = 0;
    // Rounded up so that an odd last bin stays counted: 3 used bins become 2.
    used_ = (used_ + 1) / 2;
    width_ *= 2;
    index = std::floor(at / width_);
  }
  const auto bin = static_cast<std::size_t>(index);
  bins_[bin] += amount;
  if (bin + 1 > used_) used_ = bin + 1;
  total_ += amount;
}

template <typename Amount, typename Total>
std::vector<Amount> DoublingBins<Amount, Total>::filled() const {
  return {bins_.begin(), bins_.begin() + static_cast<std::ptrdiff_t>(used_)};
}

// The template bodies live in this file, so each pair of types in use must be instantiated here.
template class DoublingBins<long, long long>;
template class DoublingBins<double, double>;

std::vector<double> merged(const std::vector<double>& values, std::size_t factor) {
  if (factor <= 1) return values;
  // Rounded up: 5 values by a factor of 2 give 3 sums, the last from one value.
  std::vector<double> out((values.size() + factor - 1) / factor, 0.0);
  for (std::size_t i = 0; i < values.size(); ++i) out[i / factor] += values[i];
  return out;
}

}  // namespace quillon::report
