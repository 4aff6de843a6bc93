#pragma once
// The m/z bin layout of one MSMAT output and the binning of one spectrum into a row.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "matrix/ms1_matrix.h"
#include "matrix/msmat_writer.h"
#include "spectra/spectrum.h"

namespace quillon {

class ms1_matrix_builder {
 public:
  // The number of bins the layout gets: (mzHigh - mzLow) / binSize truncated toward
  // zero; 0 when that is not a positive finite number. Wider than 32 bits on purpose
  // so that callers can refuse a layout too large to write.
  static std::int64_t bin_count(double binSize, double mzLow, double mzHigh);

  // Lays out the bins, gives the matrix its axes and creates its grid. Bounds
  // restart at every whole m/z unit so that repeated additions never drift by more
  // than one unit; a partial last unit continues the same rule. With a bin size
  // that does not divide one unit the bounds stay 0.0.
  // Throws std::length_error when the bin count does not fit 32 bits. The matrix
  // reports its diagnostics to `messages`.
  ms1_matrix_builder(double binSize, const std::vector<float>& retentionTimes, double mzLow, double mzHigh,
                     MessageSink& messages = standardOutputSink());

  const std::vector<double>& mz_bounds() const { return bounds_; }
  std::int32_t bin_count() const { return static_cast<std::int32_t>(bounds_.size()); }
  std::int32_t bins_per_unit() const { return binsPerUnit_; }
  const ms1_matrix_scans& matrix() const { return *matrix_; }
  ms1_matrix_scans& matrix() { return *matrix_; }
  const msmat_writer& writer() const { return *writer_; }

  // Sums the spectrum's peaks (sorted first) into row, one 32-bit float per bin:
  // bin k takes e[k] <= m/z < e[k+1], the last bin e[B-1] <= m/z < m/z high.
  // Needs at least one bin. Sums are formed in ascending m/z order.
  void bin_spectrum(Spectrum& spectrum, std::vector<float>& row) const;
  // The same into a row of exactly bin_count() floats.
  void bin_spectrum(Spectrum& spectrum, std::span<float> row) const;

 private:
  // bin_spectrum for peaks already in ascending m/z order.
  void bin_peaks(const std::vector<Peak>& peaks, std::span<float> row) const;
  void lay_out_bounds(std::int32_t count);

  std::vector<float> retentionTimes_;
  std::vector<double> bounds_;
  double binSize_;
  double mzLow_;
  double mzHigh_;
  double unit_ = 1.0;
  std::int32_t binsPerUnit_;
  bool strictlyAscending_ = true;
  std::unique_ptr<ms1_matrix_scans> matrix_;
  std::unique_ptr<msmat_writer> writer_;
};

}  // namespace quillon
