#pragma once
// The bytes a reader reads: a file read with pread, or bytes in memory (tests,
// fuzzing). Positional reads only, and a chunked pass over XML tags.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quillon::raw {

class ReadHash;

class ByteSource {
 public:
  ByteSource();
  virtual ~ByteSource();
  ByteSource(const ByteSource&) = delete;
  ByteSource& operator=(const ByteSource&) = delete;
  // The name errors give: the file's path.
  virtual const std::string& path() const = 0;
  virtual std::uint64_t size() const = 0;
  // Reads up to `length` bytes at `offset`; fewer only at the end. Throws
  // ReaderError BadData when the bytes cannot be read, or when a file changed
  // while being read. Safe from several threads at once.
  std::size_t read(std::uint64_t offset, std::size_t length, char* out) const;
  // The bytes [offset, offset + length) clipped to the end, into `out`, which
  // never grows past the bytes there are.
  std::string_view readInto(std::uint64_t offset, std::size_t length, std::vector<char>& out) const;

  // From now on the bytes read are hashed where they continue what was hashed
  // (a short gap before them is read for it), so that the SHA-1 of a file its
  // reader reads front to back costs no second reading of it.
  void hashReads();
  // The SHA-1 of every byte, as 40 lower-case hex digits: the bytes read in
  // order so far, the rest read now. "" when hashReads was not called, or once
  // `cancel` is set.
  std::string sha1(const std::atomic<bool>* cancel = nullptr) const;
  bool hashing() const { return hash_ != nullptr; }
  // Every byte hashed already: sha1() reads nothing more.
  bool hashedAll() const;

 private:
  friend class ReadHash;  // reads the gaps it closes, unhashed
  virtual std::size_t readBytes(std::uint64_t offset, std::size_t length, char* out) const = 0;

  std::unique_ptr<ReadHash> hash_;
};

// A read-only regular file: no mapping, no whole-file buffer, so the memory a
// reader holds does not grow with the file. Throws ReaderError OpenFailed
// naming the file and the cause (missing, unreadable, a folder, not a regular
// file such as a FIFO or a device).
class FileSource final : public ByteSource {
 public:
  explicit FileSource(const std::string& path);
  ~FileSource() override;
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  const std::string& path() const override { return path_; }
  std::uint64_t size() const override { return size_; }

 private:
  std::size_t readBytes(std::uint64_t offset, std::size_t length, char* out) const override;
  [[noreturn]] void changed() const;

  int fd_ = -1;
  std::uint64_t size_ = 0;
  std::string path_;
};

// Bytes held in memory under a name.
class MemorySource final : public ByteSource {
 public:
  MemorySource(std::string name, std::string bytes) : name_(std::move(name)), bytes_(std::move(bytes)) {}
  const std::string& path() const override { return name_; }
  std::uint64_t size() const override { return bytes_.size(); }

 private:
  std::size_t readBytes(std::uint64_t offset, std::size_t length, char* out) const override;

  std::string name_;
  std::string bytes_;
};

// One start tag met by scanTags: its offset, its text from '<' to '>'
// inclusive, and the text after it up to the next '<' (element text).
struct TagHit {
  std::uint64_t offset = 0;
  std::string_view tag;
  std::string_view text;
};

// Reads the bytes from `from` in large chunks and calls visit(hit) for each tag
// "<name" followed by a blank, '>' or '/' (every tag when `name` is empty),
// until visit returns false or the bytes end. A tag cut by the end is not
// reported. Holds one chunk in memory. Once `stop` is set, the pass ends
// before its next chunk, so within a megabyte (PassChunk), with ReaderError
// OpenFailed: these passes are the long work of opening a file.
inline constexpr std::size_t PassChunk = std::size_t{1} << 20;
template <typename Visit>
void scanTags(const ByteSource& source, std::uint64_t from, std::string_view name, Visit&& visit,
              const std::atomic<bool>* stop = nullptr);

// make(hit) of every hit scanTags(source, from, name, ...) meets, in order;
// make's items carry the hit's `offset`. A source of SplitBytes or more past
// `from` is searched by a thread a usable core (up to MostPasses), each from
// an equal share of it on (from `splits`, when given, instead), and each goes
// on past its share until it meets a tag the next found: from there on both
// passes are the same. Every pass polls `stop` as scanTags does.
inline constexpr std::uint64_t SplitBytes = std::uint64_t{64} << 20;
inline constexpr unsigned MostPasses = 8;
template <typename Make>
auto collectTags(const ByteSource& source, std::uint64_t from, std::string_view name, Make&& make,
                 std::vector<std::uint64_t> splits = {}, const std::atomic<bool>* stop = nullptr)
    -> std::vector<decltype(make(TagHit{}))>;

}  // namespace quillon::raw

#include "raw/byte_source_scan.inl"
