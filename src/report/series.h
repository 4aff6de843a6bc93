#pragma once
// Series of any length kept in bounded memory: a picture needs a few thousand
// points, a run can have millions of scans.
#include <cstddef>
#include <vector>

namespace quillon::report {

struct SeriesPoint {
  double x = 0.0;
  double y = 0.0;
};

// Points in arrival order, grouped into buckets of equal point counts. Each
// bucket keeps its lowest and highest point, so peaks and dips survive any
// length exactly; when every bucket is in use, neighbours merge pairwise and
// buckets hold twice as many points from then on.
class MinMaxSeries {
 public:
  explicit MinMaxSeries(std::size_t maxBuckets = 2048);
  void add(double x, double y);
  // At most two points per bucket, in arrival order; a bucket of one point (or
  // whose lowest is its highest) gives one. Until the first merge, every point.
  std::vector<SeriesPoint> points() const;
  long long count() const { return count_; }
  std::size_t bucketCount() const { return buckets_.size(); }
  std::size_t maxBuckets() const { return maxBuckets_; }
  std::size_t pointsPerBucket() const { return perBucket_; }

 private:
  struct Bucket {
    SeriesPoint low;
    SeriesPoint high;
    std::size_t lowAt;   // arrival order within the series, to put the two in order
    std::size_t highAt;
  };
  void mergePairs();

  std::vector<Bucket> buckets_;
  std::size_t maxBuckets_;
  std::size_t perBucket_ = 1;
  std::size_t inLast_ = 0;
  long long count_ = 0;
};

// Amounts by position in bins [k*width, (k+1)*width) from 0 up; a position
// beyond the last bin doubles the width (neighbours merge) until it fits, so the
// bins always add up to what was given, whatever the range. Negative positions
// fall in the first bin; positions or amounts that are not finite are left out.
template <typename Amount, typename Total>
class DoublingBins {
 public:
  DoublingBins(double width, std::size_t maxBins);
  void add(double at, Amount amount);
  double width() const { return width_; }
  Total total() const { return total_; }

 protected:
  // Up to the last bin that received an amount.
  std::vector<Amount> filled() const;

 private:
  double width_;
  std::size_t maxBins_;
  std::vector<Amount> bins_;
  std::size_t used_ = 0;  // bins up to the last nonempty one
  Total total_ = 0;
};

// Counts of values.
class DoublingHistogram : public DoublingBins<long, long long> {
 public:
  using DoublingBins::DoublingBins;
  void add(double value, long count = 1) { DoublingBins::add(value, count); }
  std::vector<long> counts() const { return filled(); }
};

// Sums of values by position, widened as DoublingHistogram widens: a chromatogram
// of summed signal whose bins add up to the signal given, whatever the run's length.
class SignalBins : public DoublingBins<double, double> {
 public:
  using DoublingBins::DoublingBins;
  std::vector<double> sums() const { return filled(); }
};

// Counts of bins of `width` merged `factor` at a time.
std::vector<double> merged(const std::vector<double>& values, std::size_t factor);

}  // namespace quillon::report
