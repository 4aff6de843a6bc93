// The SHA-1 a byte source computes from what its reader reads: the same digest
// whatever order and shape the reads take, and no second reading of a file
// read front to back, spaces between the pieces included.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "raw/byte_source.h"

namespace quillon::raw {
namespace {

// Bytes in memory that count what is read of them.
class CountingSource final : public ByteSource {
 public:
  explicit CountingSource(std::string bytes) : bytes_(std::move(bytes)) {}
  const std::string& path() const override { return name_; }
  std::uint64_t size() const override { return bytes_.size(); }
  std::uint64_t bytesRead() const { return read_.load(); }

 private:
  std::size_t readBytes(std::uint64_t offset, std::size_t length, char* out) const override {
    if (offset >= bytes_.size()) return 0;
    const std::size_t count = std::min<std::size_t>(length, bytes_.size() - offset);
    bytes_.copy(out, count, offset);
    read_ += count;
    return count;
  }

  std::string name_ = "counted";
  std::string bytes_;
  mutable std::atomic<std::uint64_t> read_{0};
};

std::string content(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 2654435761u >> 11);
  return bytes;
}

// (offset, length) pieces read in this order.
using Reads = std::vector<std::pair<std::uint64_t, std::size_t>>;

void readAll(const ByteSource& source, const Reads& reads) {
  std::vector<char> buffer;
  for (const auto& [offset, length] : reads) source.readInto(offset, length, buffer);
}

TEST(ReadHash, KnownDigest) {
  CountingSource source("abc");
  source.hashReads();
  EXPECT_EQ(source.sha1(), "a9993e364706816aba3e25717850c26c9cd0d89d");
  CountingSource unhashed("abc");
  EXPECT_EQ(unhashed.sha1(), "");
}

TEST(ReadHash, SameDigestWhateverTheReadsAndNoSecondReadingInOrder) {
  constexpr std::size_t Size = 3'000'000;
  CountingSource reference(content(Size));
  reference.hashReads();
  const std::string expected = reference.sha1();
  ASSERT_EQ(reference.bytesRead(), Size);

  Reads spectra;  // pieces in order with short spaces between them, as an index gives them
  for (std::uint64_t at = 100; at + 5000 < Size; at += 5100) spectra.push_back({at, 5000});
  Reads tailFirst{{Size - 4096, 4096}, {0, 4096}};  // an index at the end read first
  for (std::uint64_t at = 4096; at < Size; at += 1 << 20) tailFirst.push_back({at, 1 << 20});
  Reads backwards;
  for (std::uint64_t at = Size; at >= 1 << 20; at -= 1 << 20) backwards.push_back({at - (1 << 20), 1 << 20});
  Reads overlapping;
  for (std::uint64_t at = 0; at < Size; at += 700) overlapping.push_back({at, 1000});

  struct Case {
    const char* name;
    Reads reads;
    std::uint64_t mostRead;  // of the reads and the digest together
  };
  for (const Case& c : {Case{"in order with spaces", spectra, Size + 100},
                        Case{"the end first", tailFirst, Size + 4096 + 4096},
                        Case{"backwards", backwards, 2 * Size},
                        Case{"overlapping", overlapping, Size * 10 / 7 + 1000}}) {
    SCOPED_TRACE(c.name);
    CountingSource source(content(Size));
    source.hashReads();
    readAll(source, c.reads);
    EXPECT_EQ(source.sha1(), expected);
    EXPECT_LE(source.bytesRead(), c.mostRead);
  }
}

TEST(ReadHash, ReadsFromSeveralThreadsAtOnce) {
  constexpr std::size_t Size = 4'000'000;
  CountingSource reference(content(Size));
  reference.hashReads();
  const std::string expected = reference.sha1();
  CountingSource source(content(Size));
  source.hashReads();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&source, t] {
      Reads share;
      for (std::uint64_t at = t * (Size / 4); at < (t + 1) * (Size / 4); at += 65536) share.push_back({at, 65536});
      readAll(source, share);
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(source.sha1(), expected);
}

TEST(ReadHash, ACancelGivesNoDigest) {
  CountingSource source(content(3 << 20));
  source.hashReads();
  const std::atomic<bool> cancel{true};
  EXPECT_EQ(source.sha1(&cancel), "");
}

}  // namespace
}  // namespace quillon::raw
