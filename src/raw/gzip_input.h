#pragma once
// Gzip-compressed inputs (.mzML.gz, .mzXML.gz, ...): unpacked once into a
// temporary file, which the format readers then open like any other file.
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
  UnpackedCopy() = default;
  ~UnpackedCopy();
  UnpackedCopy(const UnpackedCopy&) = delete;
  UnpackedCopy& operator=(const UnpackedCopy&) = delete;

  // Unpacks `source`; throws ReaderError naming `source` when it cannot be read,
  // is not valid gzip data or is cut short, or the copy cannot be written.
  // Nothing is left behind on failure.
  void unpack(const std::string& source);
  // Removes the copy (also done by the destructor).
  void remove();
  // Path of the copy; empty when there is none.
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace quillon::raw
