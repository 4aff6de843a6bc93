#pragma once
// Positional reads of an acquisition file, and a chunked pass over its tags.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillon::raw {

// A read-only file read with pread: no mapping, no whole-file buffer, so the
// memory a reader holds does not grow with the file.
class FileSource {
 public:
  FileSource() = default;
  ~FileSource();
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  // Throws ReaderError OpenFailed naming the file and the system's cause.
  void open(const std::string& path);
  void close();
  bool isOpen() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }
  std::uint64_t size() const { return size_; }
  // Reads up to `length` bytes at `offset`; fewer only at the end of the file.
  // Throws ReaderError BadData when the system read fails.
  std::size_t read(std::uint64_t offset, std::size_t length, char* out) const;
  // The bytes [offset, offset + length) clipped to the file, into `out`.
  std::string_view readInto(std::uint64_t offset, std::size_t length, std::vector<char>& out) const;

 private:
  int fd_ = -1;
  std::uint64_t size_ = 0;
  std::string path_;
};

// One start tag met by scanTags: its file offset, its text from '<' to '>'
// inclusive, and the text after it up to the next '<' (element text).
struct TagHit {
  std::uint64_t offset = 0;
  std::string_view tag;
  std::string_view text;
};

// Reads the file from `from` in large chunks and calls visit(hit) for each tag
// "<name" followed by a blank, '>' or '/' (every tag when `name` is empty),
// until visit returns false or the file ends. A tag cut by the end of the file
// is not reported. Holds one chunk in memory.
template <typename Visit>
void scanTags(const FileSource& source, std::uint64_t from, std::string_view name, Visit&& visit);

}  // namespace quillon::raw

#include "raw/file_source_scan.inl"
