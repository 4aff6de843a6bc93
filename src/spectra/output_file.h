#pragma once
// One output file written through a large caller-owned buffer; every open, write
// and close is checked and a failure throws OutputError naming the file and the cause.
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace quillon {

// Where an output goes: a file opened by name for each write, or a file the
// caller holds open (`fd` >= 0), written through that one handle and never
// reopened by name, so a file removed behind the writer's back is noticed
// instead of silently created anew.
struct OutputTarget {
  OutputTarget() = default;
  OutputTarget(const std::string& fileName) : name(fileName) {}  // NOLINT: names convert
  OutputTarget(const char* fileName) : name(fileName) {}         // NOLINT
  OutputTarget(int handle, const std::string& fileName) : name(fileName), fd(handle) {}
  std::string name;
  int fd = -1;
};

class OutputFile {
 public:
  enum class Mode { Create, Append };
  // The buffer is reused from call to call; it grows to at least 1 MiB here.
  // Create truncates a held file to nothing; Append writes at its end.
  OutputFile(const OutputTarget& target, Mode mode, std::vector<char>& buffer);
  // Writes into `bytes` instead of a file, after what it holds; `bytes` grows as needed
  // and holds exactly what was written once close() returns.
  explicit OutputFile(std::vector<char>& bytes);
  ~OutputFile();  // closes quietly when close() was not reached (an error is on its way)
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Room for n characters at the write position; commit() then advances over those used.
  char* reserve(std::size_t n) {
    if (buffer_.size() - used_ < n) makeRoom(n);
    return buffer_.data() + used_;
  }
  void commit(std::size_t n) { used_ += n; }
  void put(const char* text, std::size_t n) {
    if (buffer_.size() - used_ < n && !memory_) return putThrough(text, n);
    std::memcpy(reserve(n), text, n);
    used_ += n;
  }
  void putRepeated(char c, std::size_t n);
  const std::string& name() const { return name_; }
  // Writes what is buffered and closes the file.
  void close();

  // For a document that fills in a field once it is known and reads itself
  // back: both write what is buffered first. Not for Append.
  void overwrite(long long offset, const char* bytes, std::size_t n);
  // Up to n bytes from `offset` of what was put; fewer only at the end.
  std::size_t readBack(long long offset, char* into, std::size_t n);

 private:
  void makeRoom(std::size_t n);
  // Writes what is buffered, then `text` straight to the file: the buffer keeps its size.
  void putThrough(const char* text, std::size_t n);
  void flush();
  void writeAll(const char* data, std::size_t size);
  [[noreturn]] void fail(const char* action, int error);

  std::string name_;
  std::vector<char>& buffer_;
  std::size_t used_ = 0;
  int fd_ = -1;
  bool owned_ = true;    // opened here by name, closed here
  bool memory_ = false;  // the buffer is the destination
};

}  // namespace quillon
