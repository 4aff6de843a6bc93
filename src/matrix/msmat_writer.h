#pragma once
// Header of an MSMAT file: a start line, the keyed fields "array_type", "mzs",
// "rts" and "bin_size" (key ":" byte count "," raw value bytes, line feed) and an
// end line. Floats are IEEE single precision, little-endian. The rows follow.
#include <cstdio>
#include <string>

#include "matrix/ms1_matrix.h"

namespace quillon {

class msmat_writer {
 public:
  explicit msmat_writer(const ms1_matrix& matrix) : matrix_(matrix) {}

  // The header bytes for the matrix.
  std::string header() const;
  // Writes the header at the file's current position; 1 when every byte was
  // written, 0 when a write failed (errno tells why).
  int write_header(std::FILE* file) const;

 private:
  const ms1_matrix& matrix_;
};

}  // namespace quillon
