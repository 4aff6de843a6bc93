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

// Counts of values in bins [k*width, (k+1)*width) from 0 up; a value beyond the
// last bin doubles the width (neighbours merge) until it fits. Negative values
// count in the first bin; values that are not finite are not counted.
class DoublingHistogram {
 public:
  DoublingHistogram(double width, std::size_t maxBins);
  void add(double value, long count = 1);
  double width() const { return width_; }
  // Up to the last bin that holds a value.
  std::vector<long> counts() const;
  long long total() const { return total_; }

 private:
  double width_;
  std::size_t maxBins_;
  std::vector<long> bins_;
  std::size_t used_ = 0;  // bins up to the last nonempty one
  long long total_ = 0;
};

// Sums of values by position in bins [k*width, (k+1)*width) from 0 up, widened
// as DoublingHistogram widens: a chromatogram of summed signal whose bins add up
// to the signal given, whatever the run's length.
class SignalBins {
 public:
  SignalBins(double width, std::size_t maxBins);
  void add(double at, double value);
  double width() const { return width_; }
  // Up to the last bin that received a value.
  std::vector<double> sums() const;
  double total() const { return total_; }

 private:
  double width_;
  std::size_t maxBins_;
  std::vector<double> bins_;
  std::size_t used_ = 0;
  double total_ = 0.0;
};

// Counts of bins of `width` merged `factor` at a time.
std::vector<double> merged(const std::vector<double>& values, std::size_t factor);

}  // namespace quillon::report
