/*
 * Builds the header of a matrix file in memory from the matrix's axes and bin size, then writes it
 * in one call. The values are read when header() runs, so the matrix must outlive the writer and
 * have its axes set by then.
 */
#include "matrix/msmat_writer.h"

#include <bit>
#include <cstdint>
#include <vector>

namespace quillon {

namespace {

// v as 4 little-endian bytes.
void appendFloatLittleEndian(std::string& out, float v) {
  const auto bits = std::bit_cast<std::uint32_t>(v);
  // Shifting the bits gives the same order on every host: 1.0f is 0x3F800000 and becomes 00 00 80
  // 3F.
  for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((bits >> shift) & 0xFFu);
}

void appendField(std::string& out, const char* key, const std::string& value) {
  out += key;
  out += ':';
  // The length goes ahead of the value because raw float bytes can themselves contain commas or
  // line feeds.
  out += std::to_string(value.size());
  out += ',';
  out += value;
  out += '\n';
}

std::string floatBytes(const std::vector<float>& values) {
  std::string bytes;
  bytes.reserve(values.size() * 4);
  for (float v : values) appendFloatLittleEndian(bytes, v);
  return bytes;
}

}  // namespace

std::string msmat_writer::header() const {
  std::string out = "_MSMAT_V1_\n";
  appendField(out, "array_type", matrix_.array_type() == 1 ? "scans" : "chroms");
  appendField(out, "mzs", floatBytes(matrix_.mz_values()));
  appendField(out, "rts", floatBytes(matrix_.retention_times()));
  appendField(out, "bin_size", floatBytes({matrix_.bin_size()}));
  out += "_END_MSMAT_HEADER_\n";
  return out;
}

int msmat_writer::write_header(std::FILE* file) const {
  const std::string bytes = header();
  return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() ? 1 : 0;
}

}  // namespace quillon
