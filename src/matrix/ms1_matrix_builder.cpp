/*
 * Cuts an m/z range into bins, kept as ascending lower bounds, and sums the peaks of a spectrum
 * into them. The constructor fixes the bounds once and gives the matrix a 32-bit copy as its axis;
 * binning then only reads them. bin_spectrum sorts the peaks, and bin_peaks walks peaks and bins
 * forward together in one pass.
 */
#include "matrix/ms1_matrix_builder.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "matrix/bin_size.h"

namespace quillon {

std::int64_t ms1_matrix_builder::bin_count(double binSize, double mzLow, double mzHigh) {
  const double count = std::trunc((mzHigh - mzLow) / binSize);
  if (!(count >= 1.0)) return 0;  // also NaN
  constexpr auto limit = static_cast<double>(std::numeric_limits<std::int64_t>::max() / 2);
  return count >= limit ? std::numeric_limits<std::int64_t>::max() / 2 : static_cast<std::int64_t>(count);
}

ms1_matrix_builder::ms1_matrix_builder(double binSize, const std::vector<float>& retentionTimes, double mzLow,
                                       double mzHigh, MessageSink& messages)
    : retentionTimes_(retentionTimes),
      binSize_(binSize),
      mzLow_(mzLow),
      mzHigh_(mzHigh),
      binsPerUnit_(binsPerUnit(binSize, 1.0)) {
  const std::int64_t count = bin_count(binSize, mzLow, mzHigh);
  if (count > std::numeric_limits<std::int32_t>::max()) {
    throw std::length_error("too many m/z bins: " + std::to_string(count));
  }
  lay_out_bounds(static_cast<std::int32_t>(count));
  matrix_ = std::make_unique<ms1_matrix_scans>(messages);
  // The writer keeps a reference to the matrix, so the matrix is made first; as the earlier member
  // it is also destroyed last.
  writer_ = std::make_unique<msmat_writer>(*matrix_);
  matrix_->set_retention_times(retentionTimes_);
  matrix_->set_mz_values(std::vector<float>(bounds_.begin(), bounds_.end()));
  matrix_->init_data();
}

void ms1_matrix_builder::lay_out_bounds(std::int32_t count) {
  const auto total = static_cast<std::size_t>(count);
  bounds_.assign(total, 0.0);
  // Without a positive count per unit the inner loop below would never advance i, and the outer
  // loop would not end.
  if (binsPerUnit_ <= 0) return;
  std::size_t i = 0;
  for (std::int64_t j = 0; i < total; ++j) {
    double f = mzLow_ + static_cast<double>(j) * unit_;
    for (std::int32_t n = 0; n < binsPerUnit_ && i < total; ++n, ++i) {
      bounds_[i] = f;
      f += binSize_;
    }
  }
  // Looks for a neighbouring pair that does not rise. If there is one, bin_peaks may not use its
  // binary search and steps bin by bin.
  strictlyAscending_ = std::adjacent_find(bounds_.begin(), bounds_.end(), std::greater_equal<>()) == bounds_.end();
}

void ms1_matrix_builder::bin_spectrum(Spectrum& spectrum, std::vector<float>& row) const {
  row.resize(bounds_.size());
  bin_spectrum(spectrum, std::span<float>(row));
}

void ms1_matrix_builder::bin_spectrum(Spectrum& spectrum, std::span<float> row) const {
  spectrum.sortPeaks();
  bin_peaks(spectrum.peaks, row);
}

void ms1_matrix_builder::bin_peaks(const std::vector<Peak>& peaks, std::span<float> row) const {
  const std::size_t bins = std::min(row.size(), bounds_.size());
  std::fill(row.begin(), row.end(), 0.0f);
  const std::size_t n = peaks.size();
  std::size_t j = 0;
  for (std::size_t k = 0; k < bins && j < n; ++k) {
    while (j < n && peaks[j].mz < bounds_[k]) ++j;
    if (j == n) break;
    // Bounds 400, 400.5, 401 and a peak at 400.7: upper_bound finds index 2, so k becomes 1. The
    // peak is not below bounds_[k], so k never moves back.
    if (strictlyAscending_) {
      // Bins before the one holding the next peak would take nothing: jump there.
      k = static_cast<std::size_t>(std::upper_bound(bounds_.begin() + static_cast<std::ptrdiff_t>(k),
                                                    bounds_.begin() + static_cast<std::ptrdiff_t>(bins),
                                                    peaks[j].mz) -
                                   bounds_.begin()) -
          1;
    }
    // mzHigh_ closes only the last bin of the layout; a shorter row still ends at its own next
    // bound.
    const double upper = k + 1 < bounds_.size() ? bounds_[k + 1] : mzHigh_;
    while (j < n && peaks[j].mz < upper) row[k] += peaks[j++].intensity;
  }
}

}  // namespace quillon
