/*
 * Holds a grid of floats whose rows take memory only once they are asked for, and gives matrices
 * row and column access to it. The axes are set first; init_data then sizes the grid from them
 * through the virtual get_data_dim, and the accessors of ms1_matrix_scans reach it through grid().
 * Trimming shortens the time axis and the grid together. The grid is counted by shares, and the
 * matrix deletes it when its own release is the last.
 */
#include "matrix/ms1_matrix.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace quillon {

// Negative sizes become 0. rows_ is sized from the already clamped rowCount_, which works because
// rowCount_ is declared before it; each row starts as an empty vector.
ms1_matrix_data::ms1_matrix_data(std::int32_t rowCount, std::int32_t rowLength)
    : rowCount_(std::max(rowCount, 0)),
      rowLength_(std::max(rowLength, 0)),
      rows_(static_cast<std::size_t>(rowCount_)) {}

void ms1_matrix_data::check_row(std::int32_t r) const {
  if (r < 0 || r >= rowCount_) {
    throw std::out_of_range("matrix row " + std::to_string(r) + " outside 0.." + std::to_string(rowCount_ - 1));
  }
}

std::vector<float>& ms1_matrix_data::row(std::int32_t r) {
  check_row(r);
  auto& values = rows_[static_cast<std::size_t>(r)];
  // An empty vector marks an absent row, so the zeros are filled in on first access and later
  // calls keep what was written.
  if (values.empty()) values.assign(static_cast<std::size_t>(rowLength_), 0.0f);
  return values;
}

std::vector<float> ms1_matrix_data::row_copy(std::int32_t r) const {
  check_row(r);
  const auto& values = rows_[static_cast<std::size_t>(r)];
  // Reading builds the zeros in the copy only, so the grid itself does not grow.
  return values.empty() ? std::vector<float>(static_cast<std::size_t>(rowLength_), 0.0f) : values;
}

float ms1_matrix_data::value(std::int32_t r, std::int32_t c) const {
  check_row(r);
  if (c < 0 || c >= rowLength_) throw std::out_of_range("matrix column " + std::to_string(c) + " outside the row");
  const auto& values = rows_[static_cast<std::size_t>(r)];
  return values.empty() ? 0.0f : values[static_cast<std::size_t>(c)];
}

void ms1_matrix_data::erase_rows(std::int32_t first, std::int32_t count) {
  // Clamping first before count keeps the range inside the grid: with 10 rows, first 8 and count 5
  // remove just rows 8 and 9.
  first = std::clamp(first, 0, rowCount_);
  count = std::clamp(count, 0, rowCount_ - first);
  rows_.erase(rows_.begin() + first, rows_.begin() + first + count);
  rowCount_ -= count;
}

bool ms1_matrix_data::release() {
  // The count starts at 1 for the creator, so after one share() the first release only lowers it
  // and the second frees the rows.
  if (--shareCount_ > 0) return false;
  rows_.clear();
  rows_.shrink_to_fit();
  return true;
}

// ---- ms1_matrix: the base answers with nothing.

ms1_matrix::~ms1_matrix() {
  // Another holder may still share the grid, so it is deleted only when release reports that the
  // last share is gone.
  if (data_ != nullptr && data_->release()) delete data_;
}

std::int32_t ms1_matrix::num_rts() { return 0; }
std::int32_t ms1_matrix::num_mz() { return 0; }

std::pair<std::int32_t, std::int32_t> ms1_matrix::get_data_dim() {
  messages_.message("called virtual get_data_dim()!");
  // The order here is times, then m/z values; ms1_matrix_scans returns the reverse, and init_data
  // takes the first number as the row length.
  return {static_cast<std::int32_t>(rts_.size()), static_cast<std::int32_t>(mzs_.size())};
}

void ms1_matrix::set_row(const std::vector<float>&, std::int32_t) {}
void ms1_matrix::set_column(const std::vector<float>&, std::int32_t) {}
std::vector<float> ms1_matrix::get_row(std::int32_t) { return {}; }
void ms1_matrix::copy_row(std::int32_t, std::vector<float>&) {}
std::vector<float> ms1_matrix::get_column(std::int32_t) { return {}; }
void ms1_matrix::copy_column(std::int32_t, std::vector<float>&) {}
void ms1_matrix::trim_front(std::int32_t) { throw std::logic_error("virt hell"); }
void ms1_matrix::trim_back(std::int32_t) { throw std::logic_error("virt hell"); }

void ms1_matrix::init_data() {
  // A second grid would overwrite the only pointer this matrix has to the first one.
  if (data_ != nullptr) throw std::logic_error("data in ms1_matrix::init_data is already set!");
  // The call is virtual and reads the axes, so both must be set by now. For ms1_matrix_scans, 1000
  // m/z values and 3 times give 3 rows of 1000 floats.
  const auto [first, second] = get_data_dim();
  // Rows are allocated on first access whether or not they are deferred.
  data_ = new ms1_matrix_data(second, first);
  messages_.message("allocated matrix:" + std::to_string(data_->row_count()) + "," +
                    std::to_string(data_->row_length()));
  messages_.message("matrix size:" + std::to_string(data_->row_count()));
}

// ---- ms1_matrix_scans: one row per retention time.

ms1_matrix_data& ms1_matrix_scans::grid() {
  // Row and column access before init_data ends in this exception instead of a null dereference.
  if (data_ == nullptr) throw std::logic_error("ms1_matrix has no data: init_data was not called");
  return *data_;
}

std::int32_t ms1_matrix_scans::num_rts() {
  messages_.message("num_rts:" + std::to_string(rts_.size()));
  return static_cast<std::int32_t>(rts_.size());
}

std::int32_t ms1_matrix_scans::num_mz() { return static_cast<std::int32_t>(mzs_.size()); }

std::pair<std::int32_t, std::int32_t> ms1_matrix_scans::get_data_dim() {
  return {static_cast<std::int32_t>(mzs_.size()), static_cast<std::int32_t>(rts_.size())};
}

void ms1_matrix_scans::set_row(const std::vector<float>& values, std::int32_t r) {
  auto& row = grid().row(r);
  // The shorter length decides: surplus values are ignored, and cells beyond a short input keep
  // their earlier content.
  std::copy_n(values.begin(), std::min(values.size(), row.size()), row.begin());
}

void ms1_matrix_scans::set_column(const std::vector<float>& values, std::int32_t c) {
  auto& g = grid();
  // The column is checked before the loop because the indexing inside it is unchecked.
  if (c < 0 || c >= g.row_length()) throw std::out_of_range("matrix column " + std::to_string(c) + " outside the row");
  const auto rows = std::min(static_cast<std::size_t>(g.row_count()), values.size());
  // row() allocates each row it touches, so setting a column can bring the whole grid into memory.
  for (std::size_t i = 0; i < rows; ++i) g.row(static_cast<std::int32_t>(i))[static_cast<std::size_t>(c)] = values[i];
}

std::vector<float> ms1_matrix_scans::get_row(std::int32_t r) { return grid().row_copy(r); }

void ms1_matrix_scans::copy_row(std::int32_t r, std::vector<float>& out) { out = grid().row_copy(r); }

std::vector<float> ms1_matrix_scans::get_column(std::int32_t c) {
  std::vector<float> out;
  copy_column(c, out);
  return out;
}

void ms1_matrix_scans::copy_column(std::int32_t c, std::vector<float>& out) {
  const auto& g = grid();
  out.resize(static_cast<std::size_t>(g.row_count()));
  // value() reads absent rows as 0 without allocating them, and checks the column on each call.
  for (std::int32_t i = 0; i < g.row_count(); ++i) out[static_cast<std::size_t>(i)] = g.value(i, c);
}

void ms1_matrix_scans::trim_front(std::int32_t n) {
  n = std::clamp(n, 0, static_cast<std::int32_t>(rts_.size()));
  rts_.erase(rts_.begin(), rts_.begin() + n);
  // The same number of leading rows goes from the grid, so row i still belongs to time i. Before
  // init_data there is only the axis to shorten.
  if (data_ != nullptr) data_->erase_rows(0, n);
}

void ms1_matrix_scans::trim_back(std::int32_t n) {
  n = std::clamp(n, 0, static_cast<std::int32_t>(rts_.size()));
  rts_.erase(rts_.end() - n, rts_.end());
  // The rows go from the end: with 10 rows and n = 3, erasing starts at row 7.
  if (data_ != nullptr) data_->erase_rows(data_->row_count() - n, n);
}

}  // namespace quillon
