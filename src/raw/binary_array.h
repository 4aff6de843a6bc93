#pragma once
// Decoding of base64 binary arrays (plain, zlib, MS-Numpress) into doubles.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "raw/raw_file_reader.h"

struct libdeflate_decompressor;

namespace quillon::raw {

// The most values one array may hold: far above any instrument's spectra (tens
// of thousands to a few million points), and low enough that the copies a
// spectrum's peaks pass through on their way to a file (about 60 bytes a peak)
// stay within a gigabyte.
inline constexpr std::size_t MaxArrayValues = 16'000'000;

enum class Numpress { None, Linear, Pic, Slof };

struct ArrayEncoding {
  int bits = 0;          // 32 or 64; 0 = unknown data type
  bool integer = false;  // integer instead of float values
  bool zlib = false;     // zlib stream (after Numpress when both)
  Numpress numpress = Numpress::None;
  bool bigEndian = false;  // mzXML "network" byte order
};

// One decoder per reader: its buffers are reused from array to array.
class ArrayDecoder {
 public:
  ArrayDecoder();
  ~ArrayDecoder();
  ArrayDecoder(const ArrayDecoder&) = delete;
  ArrayDecoder& operator=(const ArrayDecoder&) = delete;

  // Decodes exactly `count` values into out[0..count). Returns an empty string on
  // success, else the cause (bad base64, bad zlib stream, wrong length, more
  // than MaxArrayValues...). A count the data cannot hold is refused before
  // memory is reserved for it.
  std::string decode(std::string_view base64, const ArrayEncoding& encoding, std::size_t count,
                     std::vector<double>& out);
  // Decodes exactly `count` values into the `member` of peaks[0..count), which
  // is sized to `count` only once the data is known to hold them; the rest of
  // each peak is left as it is. Plain arrays go straight into the peaks, so a
  // large spectrum is not held once more as an array of its own; Numpress ones
  // pass through `scratch`.
  std::string decodeInto(std::string_view base64, const ArrayEncoding& encoding, std::size_t count,
                         PeakArray& peaks, double PeakPoint::*member, std::vector<double>& scratch);
  // A count for decode: as many values as the data holds (plain or zlib
  // arrays); decoded() then tells how many that was.
  static constexpr std::size_t AsHeld = static_cast<std::size_t>(-1);
  std::size_t decoded() const { return decoded_; }
  // True when the last array decoded was written in its one canonical form:
  // base64 of whole padded quads and no blank, a zlib stream with nothing after
  // it. Its text can then be copied as it stands.
  bool canonical() const { return canonical_; }
  // Room held for the encoded and inflated bytes; trim() gives back what is over `kept`.
  std::size_t capacity() const { return encoded_.capacity() + inflated_.capacity(); }
  void trim(std::size_t kept);

 private:
  // Base64 and zlib undone: `data` and `size` are the array's bytes.
  std::string unwrap(std::string_view base64, const ArrayEncoding& encoding, std::size_t count,
                     const std::uint8_t*& data, std::size_t& size);
  // Checks plain bytes against `count` (AsHeld: whatever they hold) and sets it.
  std::string checkPlain(std::size_t size, const ArrayEncoding& encoding, std::size_t& count) const;
  std::string inflate(const std::uint8_t* data, std::size_t size, std::size_t limit, bool exact);
  std::string unpackNumpress(const std::uint8_t* data, std::size_t size, Numpress kind, std::size_t count,
                             std::vector<double>& out);
  std::string unpackPlain(const std::uint8_t* data, std::size_t size, const ArrayEncoding& encoding,
                          std::size_t count, std::vector<double>& out);

  libdeflate_decompressor* inflater_ = nullptr;
  std::vector<std::uint8_t> encoded_;
  std::vector<std::uint8_t> inflated_;
  std::size_t inflatedSize_ = 0;
  std::size_t decoded_ = 0;
  bool canonical_ = false;
};

}  // namespace quillon::raw
