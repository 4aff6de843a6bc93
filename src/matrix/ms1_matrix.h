#pragma once
// Dense matrices of 32-bit floats over a retention-time axis and an m/z axis.
// ms1_matrix is the polymorphic base; ms1_matrix_scans (one row per retention
// time) is the only kind the conversion creates.
//
// Rows are allocated on first access: the conversion streams its rows to the file
// and never reads the grid, so a large matrix costs only the rows actually used.
#include <cstdint>
#include <utility>
#include <vector>

#include "spectra/message_sink.h"

namespace quillon {

// The grid of a matrix. Rows stay absent until first written; an absent row reads
// as zeros.
class ms1_matrix_data {
 public:
  ms1_matrix_data(std::int32_t rowCount, std::int32_t rowLength);
  ms1_matrix_data(const ms1_matrix_data&) = delete;
  ms1_matrix_data& operator=(const ms1_matrix_data&) = delete;

  std::int32_t row_count() const { return rowCount_; }
  std::int32_t row_length() const { return rowLength_; }
  // The row, allocated (zeros) when absent. Throws std::out_of_range.
  std::vector<float>& row(std::int32_t r);
  // A copy of the row; zeros when absent. Throws std::out_of_range.
  std::vector<float> row_copy(std::int32_t r) const;
  float value(std::int32_t r, std::int32_t c) const;
  bool row_allocated(std::int32_t r) const { return !rows_.at(static_cast<std::size_t>(r)).empty(); }
  void erase_rows(std::int32_t first, std::int32_t count);

  void share() { ++shareCount_; }
  // Lowers the share count and frees the rows when it reaches 0; true then.
  bool release();

 private:
  void check_row(std::int32_t r) const;

  std::int32_t rowCount_;
  std::int32_t rowLength_;
  std::vector<std::vector<float>> rows_;
  std::int32_t shareCount_ = 1;
};

class ms1_matrix {
 public:
  // The diagnostics of num_rts, get_data_dim and init_data go to `messages`.
  explicit ms1_matrix(std::int32_t arrayType = 0, MessageSink& messages = standardOutputSink())
      : messages_(messages), arrayType_(arrayType) {}
  ms1_matrix(const ms1_matrix&) = delete;
  ms1_matrix& operator=(const ms1_matrix&) = delete;

  // Virtual operations, in their fixed slot order.
  virtual ~ms1_matrix();
  virtual std::int32_t num_rts();
  virtual std::int32_t num_mz();
  virtual std::pair<std::int32_t, std::int32_t> get_data_dim();
  virtual void set_row(const std::vector<float>& values, std::int32_t r);
  virtual void set_column(const std::vector<float>& values, std::int32_t c);
  virtual std::vector<float> get_row(std::int32_t r);
  virtual void copy_row(std::int32_t r, std::vector<float>& out);
  virtual std::vector<float> get_column(std::int32_t c);
  virtual void copy_column(std::int32_t c, std::vector<float>& out);
  virtual void trim_front(std::int32_t n);
  virtual void trim_back(std::int32_t n);

  // Creates the grid from get_data_dim: as many rows as the second dimension, each
  // as long as the first. Throws when the matrix already has data.
  void init_data();

  std::int32_t array_type() const { return arrayType_; }
  const std::vector<float>& mz_values() const { return mzs_; }
  const std::vector<float>& retention_times() const { return rts_; }
  void set_mz_values(std::vector<float> mzs) { mzs_ = std::move(mzs); }
  void set_retention_times(std::vector<float> rts) { rts_ = std::move(rts); }
  float bin_size() const { return binSize_; }
  void set_bin_size(float b) { binSize_ = b; }
  std::int32_t deferred_rows() const { return deferredRows_; }
  void set_deferred_rows(std::int32_t d) { deferredRows_ = d; }
  const ms1_matrix_data* data() const { return data_; }

 protected:
  ms1_matrix_data* data_ = nullptr;
  MessageSink& messages_;
  std::vector<float> mzs_;
  std::vector<float> rts_;

 private:
  std::int32_t arrayType_;
  float binSize_ = -1.0f;
  std::int32_t deferredRows_ = 0;
};

class ms1_matrix_scans : public ms1_matrix {
 public:
  explicit ms1_matrix_scans(MessageSink& messages = standardOutputSink()) : ms1_matrix(1, messages) {}

  std::int32_t num_rts() override;
  std::int32_t num_mz() override;
  std::pair<std::int32_t, std::int32_t> get_data_dim() override;
  void set_row(const std::vector<float>& values, std::int32_t r) override;
  void set_column(const std::vector<float>& values, std::int32_t c) override;
  std::vector<float> get_row(std::int32_t r) override;
  void copy_row(std::int32_t r, std::vector<float>& out) override;
  std::vector<float> get_column(std::int32_t c) override;
  void copy_column(std::int32_t c, std::vector<float>& out) override;
  void trim_front(std::int32_t n) override;
  void trim_back(std::int32_t n) override;

 private:
  ms1_matrix_data& grid();
};

}  // namespace quillon
