#pragma once
// Bounds-checked positional reads of a Thermo RAW file.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "raw/byte_source.h"
#include "raw/raw_file_reader.h"

namespace quillon::thermo {

// Where an error happened: every message names the file and the format version.
struct Context {
  std::string path;
  std::uint32_t version = 0;  // 0 until the file header is read
};

// "<file>: RAW version <v>: scan <n> at byte <b>: <cause>" (version, scan and
// byte left out when unknown).
[[noreturn]] void fail(ReaderError::Code code, const Context& ctx, int scan, std::string_view cause,
                       std::optional<std::uint64_t> offset = {});

// The file's bytes (a file read with pread, or bytes in memory), read with
// bounds checks; holds no file contents itself.
class RawSource {
 public:
  void open(std::unique_ptr<raw::ByteSource> bytes) { bytes_ = std::move(bytes); }
  void close() { bytes_.reset(); }
  bool isOpen() const { return bytes_ != nullptr; }
  const raw::ByteSource* bytes() const { return bytes_.get(); }
  std::uint64_t size() const { return bytes_ ? bytes_->size() : 0; }
  // Exactly n bytes at `offset`; BadData naming `what` when they lie outside the file.
  void readAt(const Context& ctx, std::uint64_t offset, std::size_t n, unsigned char* out,
              std::string_view what) const;

 private:
  std::unique_ptr<raw::ByteSource> bytes_;
};

// Little-endian reads inside one stream [begin, end) of the file. Every read is
// checked against the stream's end, so a count or length read from the file can
// never take a read outside the stream. Reads go through a window buffer owned
// by the caller, so a cursor per packet allocates nothing once the buffer grew.
// Only one cursor may read through a given window at a time.
class Cursor {
 public:
  Cursor(const RawSource& src, const Context& ctx, std::uint64_t begin, std::uint64_t end,
         std::string_view what, std::vector<unsigned char>& window, std::size_t windowSize = 1 << 20);

  std::uint64_t pos() const { return pos_; }
  std::uint64_t end() const { return end_; }
  std::uint64_t remaining() const { return end_ - pos_; }
  void seek(std::uint64_t pos);
  void skip(std::uint64_t n);

  std::uint8_t u8() { return *take(1); }
  std::uint16_t u16();
  std::uint32_t u32();
  std::uint64_t u64();
  float f32();
  double f64();
  // A u32 count of UTF-16 units and the units, as UTF-8.
  std::string pstr();
  void skipPstr();
  // n bytes; the pointer stays valid until the next read.
  const unsigned char* take(std::size_t n);
  // A count read from the file, checked so that count * itemSize bytes remain.
  std::uint32_t count(std::size_t itemSize, std::string_view item);

  [[noreturn]] void bad(std::string_view cause) const;
  // Unsupported naming the scan, for layouts the reader does not handle.
  [[noreturn]] void refuse(std::string_view cause) const;
  const Context& context() const { return ctx_; }
  void setScan(int scan) { scan_ = scan; }

 private:
  const RawSource& src_;
  const Context& ctx_;
  std::uint64_t pos_;
  std::uint64_t end_;
  std::string_view what_;
  std::vector<unsigned char>& window_;
  std::size_t windowSize_;
  std::uint64_t winStart_ = 0;
  std::size_t winLen_ = 0;
  int scan_ = 0;
};

// UTF-16LE code units to UTF-8.
std::string utf16ToUtf8(const unsigned char* units, std::size_t count);

}  // namespace quillon::thermo
