#include "raw/binary_array.h"

#include <libdeflate.h>

#include <MSNumpress.hpp>
#include <bit>
#include <cstring>
#include <new>

#include "raw/base64.h"

namespace quillon::raw {
namespace {

constexpr std::size_t MaxInflateRatio = 1032;

static_assert(std::endian::native == std::endian::little, "the array decoders assume a little-endian host");

template <typename T>
void copyValues(const std::uint8_t* data, std::size_t count, bool bigEndian, double* out) {
  using U = std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>;
  for (std::size_t i = 0; i < count; ++i) {
    U bits;
    std::memcpy(&bits, data + i * sizeof(T), sizeof(T));
    if (bigEndian) {
      if constexpr (sizeof(T) == 4) bits = __builtin_bswap32(bits);
      else bits = __builtin_bswap64(bits);
    }
    T value;
    std::memcpy(&value, &bits, sizeof(T));
    out[i] = static_cast<double>(value);
  }
}

std::string lengthMismatch(std::size_t got, std::size_t expected) {
  return "array holds " + std::to_string(got) + " values where " + std::to_string(expected) +
         " are declared";
}

}  // namespace

ArrayDecoder::ArrayDecoder() : inflater_(libdeflate_alloc_decompressor()) {
  if (!inflater_) throw std::bad_alloc();
}

ArrayDecoder::~ArrayDecoder() { libdeflate_free_decompressor(inflater_); }

std::string ArrayDecoder::decode(std::string_view base64, const ArrayEncoding& encoding, std::size_t count,
                                 std::vector<double>& out) {
  if (encoding.numpress == Numpress::None && encoding.bits != 32 && encoding.bits != 64)
    return "unknown binary data type";
  std::size_t size = decodeBase64(base64, encoded_);
  if (size == Base64Invalid) return "bad base64 text";
  const std::uint8_t* data = encoded_.data();
  if (encoding.zlib) {
    bool exact = encoding.numpress == Numpress::None;
    // Numpress takes half a byte per value at least, two for slof.
    std::size_t least = exact ? count * (encoding.bits / 8) : count / 2;
    std::size_t expected = exact ? least : count * 2 + 64;
    // Deflate expands at most about 1032:1; a larger declared length cannot
    // be true, and must not reserve memory before the data is looked at.
    if (least / MaxInflateRatio > size + 64) return "array holds fewer values than declared";
    std::string cause = inflate(data, size, expected, exact);
    if (!cause.empty()) return cause;
    data = inflated_.data();
    size = inflatedSize_;
  }
  if (encoding.numpress != Numpress::None) return unpackNumpress(data, size, encoding.numpress, count, out);
  return unpackPlain(data, size, encoding, count, out);
}

std::string ArrayDecoder::inflate(const std::uint8_t* data, std::size_t size, std::size_t expected, bool exact) {
  for (;;) {
    if (inflated_.size() < expected + 1) inflated_.resize(expected + 1);
    // One spare byte tells "longer than declared" apart from "exactly declared".
    std::size_t room = exact ? expected + 1 : inflated_.size();
    auto result = libdeflate_zlib_decompress(inflater_, data, size, inflated_.data(), room, &inflatedSize_);
    if (result == LIBDEFLATE_SUCCESS) return {};
    if (result != LIBDEFLATE_INSUFFICIENT_SPACE) return "bad zlib stream";
    if (exact) return "zlib stream longer than the declared array length";
    if (expected > (std::size_t{1} << 31)) return "zlib stream too large";
    expected = expected * 2 + 1024;
  }
}

std::string ArrayDecoder::unpackPlain(const std::uint8_t* data, std::size_t size, const ArrayEncoding& encoding,
                                      std::size_t count, std::vector<double>& out) {
  std::size_t width = static_cast<std::size_t>(encoding.bits / 8);
  if (size % width != 0) return "array byte length is not a whole number of values";
  if (size / width != count) return lengthMismatch(size / width, count);
  if (out.size() < count) out.resize(count);
  if (encoding.integer && width == 4) copyValues<std::int32_t>(data, count, encoding.bigEndian, out.data());
  else if (encoding.integer) copyValues<std::int64_t>(data, count, encoding.bigEndian, out.data());
  else if (width == 4) copyValues<float>(data, count, encoding.bigEndian, out.data());
  else copyValues<double>(data, count, encoding.bigEndian, out.data());
  return {};
}

std::string ArrayDecoder::unpackNumpress(const std::uint8_t* data, std::size_t size, Numpress kind,
                                         std::size_t count, std::vector<double>& out) {
  // Every Numpress value takes at least half a byte, so this bounds the output.
  std::size_t bound = size * 2 + 8;
  if (count > bound) return "array holds fewer values than declared";
  if (out.size() < bound) out.resize(bound);
  std::size_t got = 0;
  try {
    using ms::numpress::MSNumpress::decodeLinear;
    using ms::numpress::MSNumpress::decodePic;
    using ms::numpress::MSNumpress::decodeSlof;
    if (kind == Numpress::Linear) got = decodeLinear(data, size, out.data());
    else if (kind == Numpress::Pic) got = decodePic(data, size, out.data());
    else got = decodeSlof(data, size, out.data());
  } catch (const char* cause) {
    return std::string("bad Numpress data: ") + cause;
  } catch (...) {
    return "bad Numpress data";
  }
  if (got == static_cast<std::size_t>(-1)) return "bad Numpress data";
  if (got != count) return lengthMismatch(got, count);
  return {};
}

}  // namespace quillon::raw
