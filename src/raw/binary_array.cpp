/*
 * Turns the base64 text of a number array into doubles in up to three stages: base64, then zlib
 * when the encoding says so, then either Numpress or plain fixed-width values. Both public decode
 * methods share unwrap for the first two stages, which hands on a pointer into one of the
 * decoder's own buffers, so those bytes last only until the next decode or trim. Failures come
 * back as a text, with an empty string for success. Along the way decoded_ records how many values
 * came out and canonical_ whether the input had no blanks or trailing bytes.
 */
#include "raw/binary_array.h"

#include <libdeflate.h>

#include <MSNumpress.hpp>
#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "base/base64.h"

namespace quillon::raw {
namespace {

constexpr std::size_t MaxInflateRatio = 1032;
// unwrap compares the cause from inflate with this text to word it differently when no length was
// declared, so both must use the same constant.
constexpr const char* LongerThanDeclared = "zlib stream longer than the declared array length";

// copyValues swaps only big-endian input and takes the other bytes as they lie, which is right
// only on such a host.
static_assert(std::endian::native == std::endian::little, "the array decoders assume a little-endian host");

// Writes value i through put(i, value).
template <typename T, typename Put>
void copyValues(const std::uint8_t* data, std::size_t count, bool bigEndian, Put&& put) {
  using U = std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>;
  for (std::size_t i = 0; i < count; ++i) {
    U bits;
    // Copied through memcpy because the bytes need not be aligned for T, and swapped as an integer
    // so that no float ever holds reversed bytes.
    std::memcpy(&bits, data + i * sizeof(T), sizeof(T));
    if (bigEndian) {
      if constexpr (sizeof(T) == 4)
        bits = __builtin_bswap32(bits);
      else
        bits = __builtin_bswap64(bits);
    }
    T value;
    std::memcpy(&value, &bits, sizeof(T));
    // 64-bit integers beyond 2^53 are rounded here, as a double cannot hold them all.
    put(i, static_cast<double>(value));
  }
}

std::string tooManyValues(std::size_t count) {
  return "array of " + std::to_string(count) + " values is more than the " + std::to_string(MaxArrayValues) +
         " this program reads";
}

std::string lengthMismatch(std::size_t got, std::size_t expected) {
  return "array holds " + std::to_string(got) + " values where " + std::to_string(expected) + " are declared";
}

// Picks the value type once per array, so the loop itself has no type test. A width other than 4
// is taken as 8, which holds because unwrap has refused other sizes for plain arrays.
template <typename Put>
void copyAll(const std::uint8_t* data, std::size_t count, const ArrayEncoding& encoding, Put&& put) {
  const std::size_t width = static_cast<std::size_t>(encoding.bits / 8);
  if (encoding.integer && width == 4)
    copyValues<std::int32_t>(data, count, encoding.bigEndian, put);
  else if (encoding.integer)
    copyValues<std::int64_t>(data, count, encoding.bigEndian, put);
  else if (width == 4)
    copyValues<float>(data, count, encoding.bigEndian, put);
  else
    copyValues<double>(data, count, encoding.bigEndian, put);
}

}  // namespace

// The decompressor is kept for the decoder's life and reused by each call, so one decoder must not
// serve two threads at once.
ArrayDecoder::ArrayDecoder() : inflater_(libdeflate_alloc_decompressor()) {
  if (!inflater_) throw std::bad_alloc();
}

ArrayDecoder::~ArrayDecoder() { libdeflate_free_decompressor(inflater_); }

void ArrayDecoder::trim(std::size_t kept) {
  // Swapping with an empty vector gives the memory back, which clear() would not.
  if (encoded_.capacity() > kept) std::vector<std::uint8_t>().swap(encoded_);
  if (inflated_.capacity() > kept) std::vector<std::uint8_t>().swap(inflated_);
}

// With `count` AsHeld the caller learns the length from decoded_, since `out` may be longer than
// the array.
std::string ArrayDecoder::decode(std::string_view base64, const ArrayEncoding& encoding, std::size_t count,
                                 std::vector<double>& out) {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  std::string cause = unwrap(base64, encoding, count, data, size);
  if (!cause.empty()) return cause;
  if (encoding.numpress != Numpress::None) return unpackNumpress(data, size, encoding.numpress, count, out);
  return unpackPlain(data, size, encoding, count, out);
}

// Sets one member of each point and leaves the other, so two calls with equal counts fill both
// halves of the same peaks. Numpress goes through `scratch` because its decoders write doubles
// side by side and cannot step over a struct.
std::string ArrayDecoder::decodeInto(std::string_view base64, const ArrayEncoding& encoding,
                                     std::size_t count, PeakArray& peaks, double PeakPoint::*member,
                                     std::vector<double>& scratch) {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  std::string cause = unwrap(base64, encoding, count, data, size);
  if (!cause.empty()) return cause;
  if (encoding.numpress != Numpress::None) {
    cause = unpackNumpress(data, size, encoding.numpress, count, scratch);
    if (!cause.empty()) return cause;
    peaks.resize(count);
    for (std::size_t i = 0; i < count; ++i) peaks[i].*member = scratch[i];
    return {};
  }
  cause = checkPlain(size, encoding, count);
  if (!cause.empty()) return cause;
  // checkPlain has by now replaced AsHeld with the real count; resizing before it would ask for a
  // nonsense size.
  peaks.resize(count);
  decoded_ = count;
  copyAll(data, count, encoding, [&](std::size_t i, double value) { peaks[i].*member = value; });
  return {};
}

std::string ArrayDecoder::unwrap(std::string_view base64, const ArrayEncoding& encoding, std::size_t count,
                                 const std::uint8_t*& out, std::size_t& outSize) {
  if (encoding.numpress == Numpress::None && encoding.bits != 32 && encoding.bits != 64)
    return "unknown binary data type";
  canonical_ = false;
  std::size_t size = decodeBase64(base64, encoded_);
  if (size == Base64Invalid) return "bad base64 text";
  const std::uint8_t* data = encoded_.data();
  decoded_ = 0;
  {
    // Eight characters ending in "==" decode to 4 bytes, and 4 + 2 equals 8 / 4 * 3, so the text
    // counts as canonical. A line break inside makes the length disagree.
    const std::size_t pad = base64.ends_with("==") ? 2 : base64.ends_with('=') ? 1 : 0;
    // Blanks inside the text would decode to fewer bytes than its length tells.
    canonical_ = base64.size() % 4 == 0 && size + pad == base64.size() / 4 * 3 && !base64.empty() &&
                 base64.front() > ' ';
  }
  // Numpress values vary in width, so the byte size cannot tell how many there are.
  if (count == AsHeld && encoding.numpress != Numpress::None) return "array without a declared length";
  if (encoding.zlib && count == AsHeld) {
    // The data says how long it is: room for the most values read, and no more.
    const std::size_t most = MaxArrayValues * static_cast<std::size_t>(encoding.bits / 8);
    // 100 compressed bytes, for example, allow at most 100 * 1032 + 64 = 103264 bytes.
    std::string cause = inflate(data, size, std::min(most, size * MaxInflateRatio + 64), false);
    if (cause == LongerThanDeclared)
      return "array holds more than the " + std::to_string(MaxArrayValues) + " values this program reads";
    if (!cause.empty()) return cause;
    data = inflated_.data();
    size = inflatedSize_;
  } else if (encoding.zlib) {
    // 1000 plain 64-bit values must inflate to 8000 bytes, whereas 1000 Numpress values only get a
    // ceiling of 5064.
    bool exact = encoding.numpress == Numpress::None;
    // Numpress takes half a byte per value at least and 4.5 bytes at most
    // (slof: 2), after a header of at most 24 bytes.
    std::size_t least = exact ? count * (encoding.bits / 8) : count / 2;
    std::size_t expected = exact ? least : count * 5 + 64;
    // Deflate expands at most about 1032:1; a larger declared length cannot
    // be true, and must not reserve memory before the data is looked at.
    if (least / MaxInflateRatio > size + 64) return "array holds fewer values than declared";
    if (count > MaxArrayValues) return tooManyValues(count);
    std::string cause = inflate(data, size, expected, exact);
    if (!cause.empty()) return cause;
    data = inflated_.data();
    size = inflatedSize_;
  }
  out = data;
  outSize = size;
  return {};
}

// Inflates into at most `limit` bytes: exactly `limit` when `exact`, else
// growing the buffer from a quarter of it, so that memory follows the data
// rather than what the file declares.
std::string ArrayDecoder::inflate(const std::uint8_t* data, std::size_t size, std::size_t limit, bool exact) {
  // A limit of 100000 is tried as 25000, 50000 and 100000. Each try inflates from the start again,
  // as libdeflate keeps no state between calls.
  std::size_t room = exact ? limit : std::min(limit, std::max<std::size_t>(limit / 4, 4096));
  for (;;) {
    // One spare byte tells "longer than the limit" apart from "exactly the limit".
    if (inflated_.size() < room + 1) inflated_.resize(room + 1);
    const std::size_t offered = room == limit ? limit + 1 : room;
    std::size_t consumed = 0;
    auto result = libdeflate_zlib_decompress_ex(inflater_, data, size, inflated_.data(), offered, &consumed,
                                                &inflatedSize_);
    if (result == LIBDEFLATE_SUCCESS) {
      // Bytes left after the zlib stream are tolerated, but the input is then no longer canonical.
      canonical_ = canonical_ && consumed == size;
      // A stream shorter than an exact limit passes here; checkPlain reports it by comparing
      // counts.
      return inflatedSize_ > limit ? LongerThanDeclared : "";
    }
    if (result != LIBDEFLATE_INSUFFICIENT_SPACE) return "bad zlib stream";
    if (room == limit) return LongerThanDeclared;
    room = std::min(limit, room * 2);
  }
}

std::string ArrayDecoder::unpackPlain(const std::uint8_t* data, std::size_t size,
                                      const ArrayEncoding& encoding, std::size_t count,
                                      std::vector<double>& out) {
  std::string cause = checkPlain(size, encoding, count);
  if (!cause.empty()) return cause;
  // Only grows, so a buffer reused across arrays is not reallocated for shorter ones.
  if (out.size() < count) out.resize(count);
  decoded_ = count;
  double* values = out.data();
  copyAll(data, count, encoding, [values](std::size_t i, double value) { values[i] = value; });
  return {};
}

// Settles `count` through the reference: 80 bytes of 64-bit values give 10 when it is AsHeld, and
// 84 bytes are refused. The maximum is tested last so that it also covers a count found this way.
std::string ArrayDecoder::checkPlain(std::size_t size, const ArrayEncoding& encoding,
                                     std::size_t& count) const {
  const std::size_t width = static_cast<std::size_t>(encoding.bits / 8);
  if (size % width != 0) return "array byte length is not a whole number of values";
  if (count == AsHeld) count = size / width;
  if (size / width != count) return lengthMismatch(size / width, count);
  if (count > MaxArrayValues) return tooManyValues(count);
  return {};
}

std::string ArrayDecoder::unpackNumpress(const std::uint8_t* data, std::size_t size, Numpress kind,
                                         std::size_t count, std::vector<double>& out) {
  // Every Numpress value takes at least half a byte, so this bounds the output.
  std::size_t bound = size * 2 + 8;
  if (count > bound) return "array holds fewer values than declared";
  if (count > MaxArrayValues) return tooManyValues(count);
  // The decoders are not told how much room there is, so it must suffice for whatever the data
  // holds, not just for `count`: 100 bytes get 208 places.
  if (out.size() < bound) out.resize(bound);
  std::size_t got = 0;
  try {
    using ms::numpress::MSNumpress::decodeLinear;
    using ms::numpress::MSNumpress::decodePic;
    using ms::numpress::MSNumpress::decodeSlof;
    if (kind == Numpress::Linear)
      got = decodeLinear(data, size, out.data());
    else if (kind == Numpress::Pic)
      got = decodePic(data, size, out.data());
    else
      got = decodeSlof(data, size, out.data());
  } catch (const char* cause) {
    // The library throws plain strings; they become a returned cause like the other failures.
    return std::string("bad Numpress data: ") + cause;
  } catch (...) {
    return "bad Numpress data";
  }
  if (got == static_cast<std::size_t>(-1)) return "bad Numpress data";
  // Only now is the declared count confirmed, so decoded_ stays zero for data that unpacks to
  // another length.
  if (got != count) return lengthMismatch(got, count);
  decoded_ = count;
  return {};
}

}  // namespace quillon::raw
