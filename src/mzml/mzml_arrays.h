#pragma once
// The two peak arrays of an mzML spectrum as base64 text: 64-bit m/z and 32-bit
// intensities little-endian, zlib-compressed or not, or MS-Numpress coded.
#include <cstdint>
#include <string>
#include <vector>

#include "mzml/mzml_writer.h"

struct libdeflate_compressor;

namespace quillon {

struct EncodedArray {
  std::string base64;
  CvTerm compression{nullptr, nullptr};
};

// Reuses its buffers from spectrum to spectrum. One thread at a time.
class ArrayEncoder {
 public:
  ArrayEncoder();
  ~ArrayEncoder();
  ArrayEncoder(const ArrayEncoder&) = delete;
  ArrayEncoder& operator=(const ArrayEncoder&) = delete;

  // With `asRead`, the peaks' arrays as the input held them: one already in
  // the form these options write is copied, not encoded again.
  void encode(const PeakArray& peaks, const MzmlOptions& options, const EncodedPeaks* asRead = nullptr);
  // Gives back the buffers' storage (after a large spectrum).
  void release();
  const EncodedArray& mz() const { return mz_; }
  const EncodedArray& intensity() const { return intensity_; }

 private:
  void finish(const std::vector<std::uint8_t>& bytes, bool zlib, EncodedArray& out);

  libdeflate_compressor* deflater_ = nullptr;
  std::vector<double> values_;
  std::vector<float> floats_;
  std::vector<std::uint8_t> bytes_;
  std::vector<std::uint8_t> packed_;
  EncodedArray mz_, intensity_;
};

}  // namespace quillon
