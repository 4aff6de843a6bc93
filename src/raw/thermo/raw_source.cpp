/*
 * Reads a byte range of a file through a movable window and decodes little-endian values from it.
 * The Cursor's number and string readers go through take, which refills the window with
 * RawSource::readAt when the bytes asked for are not in it. Bounds are checked against the
 * cursor's end before a read, and failures go through bad or refuse to fail, which throws. Code
 * after such a call can therefore rely on the check having held.
 */
#include "raw/thermo/raw_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "raw/reader_error_util.h"

namespace quillon::thermo {

void fail(ReaderError::Code code, const Context& ctx, int scan, std::string_view cause,
          std::optional<std::uint64_t> offset) {
  std::string msg = ctx.path;
  // Version 0 means that the version is not known yet, so the message leaves it out.
  if (ctx.version != 0) msg += ": RAW version " + std::to_string(ctx.version);
  msg += raw::readerPlace(scan, offset);
  msg += ": ";
  msg += cause;
  throw ReaderError(code, msg, scan > 0 ? scan : 0, offset);
}

void RawSource::readAt(const Context& ctx, std::uint64_t offset, std::size_t n, unsigned char* out,
                       std::string_view what) const {
  const std::uint64_t total = size();
  // Comparing with total - offset avoids offset + n, which could wrap around for a huge offset.
  if (offset > total || n > total - offset) {
    fail(ReaderError::BadData, ctx, 0,
         std::string(what) + " at byte " + std::to_string(offset) + " (" + std::to_string(n) +
             " bytes) lies beyond the end of the file (" + std::to_string(total) + " bytes)");
  }
  if (bytes_->read(offset, n, reinterpret_cast<char*>(out)) != n)
    fail(ReaderError::BadData, ctx, 0, "cannot read " + std::string(what) + ": file shrank");
}

Cursor::Cursor(const RawSource& src, const Context& ctx, std::uint64_t begin, std::uint64_t end,
               std::string_view what, std::vector<unsigned char>& window, std::size_t windowSize)
    : src_(src), ctx_(ctx), pos_(begin), end_(end), what_(what), window_(window), windowSize_(windowSize) {
  if (begin > end || end > src.size()) {
    fail(ReaderError::BadData, ctx, 0,
         std::string(what) + " [" + std::to_string(begin) + ", " + std::to_string(end) +
             ") does not fit in the file (" + std::to_string(src.size()) + " bytes)");
  }
}

// For damaged data: the message names the cursor's range and carries the current position. refuse
// is for input that this reader does not support and gives neither.
void Cursor::bad(std::string_view cause) const {
  fail(ReaderError::BadData, ctx_, scan_, std::string(what_) + ": " + std::string(cause), pos_);
}

void Cursor::refuse(std::string_view cause) const { fail(ReaderError::Unsupported, ctx_, scan_, cause); }

void Cursor::seek(std::uint64_t pos) {
  // The end itself is a valid position, where nothing is left to read.
  if (pos > end_) bad("seek to byte " + std::to_string(pos) + " past the end at " + std::to_string(end_));
  pos_ = pos;
}

void Cursor::skip(std::uint64_t n) {
  if (n > remaining()) {
    bad(std::to_string(n) + " bytes needed, only " + std::to_string(remaining()) + " left before byte " +
        std::to_string(end_));
  }
  pos_ += n;
}

// The pointer aims into the window and is good only until a later read refills it, so values
// needed longer must be copied out.
const unsigned char* Cursor::take(std::size_t n) {
  if (n > remaining()) {
    bad(std::to_string(n) + " bytes needed, only " + std::to_string(remaining()) + " left before byte " +
        std::to_string(end_));
  }
  if (pos_ < winStart_ || pos_ + n > winStart_ + winLen_) {
    // Loads a full window, cut to the bytes left, or more when the request is larger. With a
    // window size of 4096, a 4-byte read loads 1000 bytes if 1000 are left, and a 10000-byte read
    // loads 10000.
    const std::size_t len = static_cast<std::size_t>(
        std::max<std::uint64_t>(n, std::min<std::uint64_t>(remaining(), windowSize_)));
    if (window_.size() < len) window_.resize(len);
    src_.readAt(ctx_, pos_, len, window_.data(), what_);
    winStart_ = pos_;
    winLen_ = len;
  }
  const unsigned char* p = window_.data() + (pos_ - winStart_);
  pos_ += n;
  return p;
}

std::uint16_t Cursor::u16() {
  const unsigned char* p = take(2);
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t Cursor::u32() {
  const unsigned char* p = take(4);
  // Each byte is widened before the shift, since shifting a byte of 0x80 or more by 24 as a signed
  // int would reach the sign bit.
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::uint64_t Cursor::u64() {
  // The low half is read in its own statement because the operands of | have no fixed order of
  // evaluation.
  const std::uint64_t lo = u32();
  return lo | (static_cast<std::uint64_t>(u32()) << 32);
}

float Cursor::f32() {
  const std::uint32_t bits = u32();
  float v;
  std::memcpy(&v, &bits, 4);
  return v;
}

double Cursor::f64() {
  const std::uint64_t bits = u64();
  double v;
  std::memcpy(&v, &bits, 8);
  return v;
}

// Rejects a count the remaining bytes cannot hold before callers allocate for it: 1000 items of 8
// bytes fail with 7000 bytes left. For items of varying length, `itemSize` is the smallest one.
std::uint32_t Cursor::count(std::size_t itemSize, std::string_view item) {
  const std::uint32_t n = u32();
  if (itemSize > 0 && static_cast<std::uint64_t>(n) * itemSize > remaining()) {
    bad(std::string(item) + " count " + std::to_string(n) + " needs " +
        std::to_string(std::uint64_t(n) * itemSize) + " bytes, only " + std::to_string(remaining()) +
        " left");
  }
  return n;
}

std::string Cursor::pstr() {
  // The stored length counts UTF-16 units, not bytes.
  const std::uint32_t n = count(2, "string length");
  return utf16ToUtf8(take(std::size_t(n) * 2), n);
}

void Cursor::skipPstr() { skip(std::uint64_t(count(2, "string length")) * 2); }

std::string utf16ToUtf8(const unsigned char* units, std::size_t count) {
  std::string out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    std::uint32_t c = units[2 * i] | (units[2 * i + 1] << 8);
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < count) {
      const std::uint32_t lo = units[2 * i + 2] | (units[2 * i + 3] << 8);
      if (lo >= 0xDC00 && lo < 0xE000) {
        // A surrogate pair joins into one code point: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
        // 0x1F600, written below as F0 9F 98 80.
        c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
        ++i;
      }
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace quillon::thermo
