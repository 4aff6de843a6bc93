#pragma once
// Gzip-compressed inputs (.mzML.gz, .mzXML.gz, ...): unpacked once into a
// temporary file, which the format readers then open like any other file.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace quillon::raw {

// True when `head` starts with the gzip magic bytes 1F 8B.
bool isGzip(std::string_view head);

// The unpacked copy of a gzip file, in the system's temporary folder ($TMPDIR,
// else /tmp), removed when this object goes. Memory stays bounded: the data
// streams through fixed buffers. Concatenated gzip members unpack one after
// the other, as gzip does.
class UnpackedCopy {
 public:
  // Bytes the unpacked copy may grow to, in gigabytes (10^9 bytes): a few
  // megabytes of gzip can unpack to terabytes. Overridden by the environment
  // variable named here (decimals allowed).
  static constexpr double DefaultLimitGb = 64;
  static constexpr const char* LimitVariable = "QUILLON_MAX_UNPACKED_GB";
  // Bytes of the copy's start handed to `recognised` before the rest is unpacked.
  static constexpr std::size_t HeadBytes = 4096;
  // Names of copies start with this and the process id: a later run removes
  // those whose process is gone (a kill -9 leaves them behind).
  static constexpr const char* NamePrefix = "quillon-gz-";

  using Recognise = std::function<bool(std::string_view head)>;

  UnpackedCopy() = default;
  ~UnpackedCopy();
  UnpackedCopy(const UnpackedCopy&) = delete;
  UnpackedCopy& operator=(const UnpackedCopy&) = delete;

  // Unpacks `source`; throws ReaderError naming `source` when it cannot be read,
  // is not valid gzip data or is cut short, the copy cannot be written, the
  // first HeadBytes unpacked (or all, when fewer) are not `recognised`, the
  // copy would outgrow the limit, or `stop` is set (polled every chunk of at
  // most 256 KiB). Nothing is left behind on failure.
  // With `hash`, the SHA-1 of the source's bytes is computed as they are read
  // (sourceSha1), so that naming it costs no second reading.
  void unpack(const std::string& source, const Recognise& recognised = {}, const std::atomic<bool>* stop = nullptr,
              bool hash = false);
  // Removes the copy (also done by the destructor).
  void remove();
  // Path of the copy; empty when there is none.
  const std::string& path() const { return path_; }
  // The source's SHA-1 when unpack was asked for it; empty otherwise.
  const std::string& sourceSha1() const { return sourceSha1_; }

 private:
  std::string path_;
  std::string sourceSha1_;
};

}  // namespace quillon::raw
