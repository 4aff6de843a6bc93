/*
 * Gives readers positional access to a file or to bytes in memory, and on request hashes the bytes
 * as they go by. read() calls the source's own readBytes() and, once hashReads() has made a
 * ReadHash, passes it what was got. The hash covers one unbroken run from byte 0 up to `next_`,
 * which only reads touching or overlapping that point, or lying a short gap past it, move on.
 * sha1() reads whatever is left through the same path and then takes the digest.
 */
#include "raw/byte_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nettle/sha1.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "base/hex.h"
#include "raw/reader_error_util.h"

namespace quillon::raw {

// The SHA-1 of a source's bytes, fed in order by the reads that continue it.
class ReadHash {
 public:
  ReadHash() { sha1_init(&context_); }

  // `data`: the bytes read at `offset`. A gap up to this much before them is
  // read to close it: the spaces between the spectra a reader reads in order.
  static constexpr std::uint64_t GapRead = 64 << 10;

  // The lock is held over the gap read too, so that two threads cannot hash the same stretch twice
  // or out of order.
  void seen(const ByteSource& source, std::uint64_t offset, const char* data, std::size_t length) {
    const std::lock_guard lock(mutex_);
    const std::uint64_t end = offset + length;
    // With `next_` at 100, a read of [40, 90) adds nothing, while one of [80, 130) skips its first
    // 20 bytes and hashes the other 30.
    if (end <= next_) return;
    if (offset > next_) {
      if (offset - next_ > GapRead) return;  // out of order: hashed when the reading comes back to it
      gap_.resize(static_cast<std::size_t>(offset - next_));
      // readBytes(), not read(): read() would come back here and lock the mutex this thread
      // already holds. A gap read short leaves `next_` where it was, so the hash still covers an
      // unbroken start.
      if (source.readBytes(next_, gap_.size(), gap_.data()) != gap_.size()) return;
      update(gap_.data(), gap_.size());
      next_ = offset;
    }
    update(data + (next_ - offset), static_cast<std::size_t>(end - next_));
    next_ = end;
  }

  std::uint64_t next() {
    const std::lock_guard lock(mutex_);
    return next_;
  }

  std::string digest() {
    const std::lock_guard lock(mutex_);
    std::uint8_t digest[SHA1_DIGEST_SIZE];
    sha1_digest(&context_, sizeof digest, digest);
    return hexText(digest, sizeof digest);
  }

 private:
  void update(const char* data, std::size_t length) {
    sha1_update(&context_, length, reinterpret_cast<const std::uint8_t*>(data));
  }

  std::mutex mutex_;
  sha1_ctx context_{};
  std::uint64_t next_ = 0;  // the bytes before are hashed
  std::vector<char> gap_;
};

// Both are defined here because `hash_` can only be destroyed where ReadHash is a complete type.
ByteSource::ByteSource() = default;
ByteSource::~ByteSource() = default;

std::size_t ByteSource::read(std::uint64_t offset, std::size_t length, char* out) const {
  const std::size_t got = readBytes(offset, length, out);
  if (hash_) hash_->seen(*this, offset, out, got);
  return got;
}

bool ByteSource::hashedAll() const { return hash_ && hash_->next() >= size(); }

// A second call keeps the hash already running.
void ByteSource::hashReads() {
  if (!hash_) hash_ = std::make_unique<ReadHash>();
}

std::string ByteSource::sha1(const std::atomic<bool>* cancel) const {
  if (!hash_) return {};
  std::vector<char> chunk(1 << 20);
  // read() moves next() on through the hash, so each round starts where the hashed run ends. A
  // cancelled call keeps what was hashed, and a later one goes on from there.
  for (std::uint64_t at = hash_->next(); at < size(); at = hash_->next()) {
    if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) return {};
    if (read(at, chunk.size(), chunk.data()) == 0) break;
  }
  return hash_->digest();
}

std::string_view ByteSource::readInto(std::uint64_t offset, std::size_t length,
                                      std::vector<char>& out) const {
  const std::uint64_t total = size();
  if (offset >= total) return {};
  length = static_cast<std::size_t>(std::min<std::uint64_t>(length, total - offset));
  // `out` is not shrunk, so the view's length, not out.size(), tells how much was read. The view
  // lasts until `out` is next changed.
  if (out.size() < length) out.resize(length);
  const std::size_t got = read(offset, length, out.data());
  return std::string_view(out.data(), got);
}

FileSource::FileSource(const std::string& path) : path_(path) {
  // Non-blocking, so that a FIFO given as input is refused instead of waiting for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) throwReaderError(ReaderError::OpenFailed, path, 0, std::strerror(errno));
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    // errno is saved before close() can change it. It counts only when fstat failed, which the
    // zeroed st_mode shows; otherwise it may be left from an earlier call. The descriptor is
    // closed by hand since no destructor runs for a constructor that throws.
    const int error = errno;
    ::close(fd);
    const char* cause = S_ISDIR(info.st_mode) ? "is a folder" : "not a regular file";
    throwReaderError(ReaderError::OpenFailed, path, 0,
                     error != 0 && info.st_mode == 0 ? std::strerror(error) : cause);
  }
  fd_ = fd;
  size_ = static_cast<std::uint64_t>(info.st_size);
  ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
}

FileSource::~FileSource() { ::close(fd_); }

void FileSource::changed() const {
  throwReaderError(ReaderError::BadData, path_, 0, "file changed while being read");
}

// pread may return less than asked, so the loop goes on until the buffer is full or the file ends.
// It uses no shared file position.
std::size_t FileSource::readBytes(std::uint64_t offset, std::size_t length, char* out) const {
  std::size_t done = 0;
  while (done < length) {
    const ssize_t got = ::pread(fd_, out + done, length - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0)
      throwReaderError(ReaderError::BadData, path_, 0, std::string("read failed: ") + std::strerror(errno));
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  // Reads that reach the end are where a cut or a growing file shows.
  if (offset + done < size_ && done < length) changed();
  // For a file opened at 1000 bytes, a read of 200 at 900 ends here and compares the sizes: one
  // grown to 1200 fills the buffer but no longer matches.
  if (offset + length >= size_) {
    struct stat info {};
    if (::fstat(fd_, &info) != 0 || static_cast<std::uint64_t>(info.st_size) != size_) changed();
  }
  return done;
}

std::size_t MemorySource::readBytes(std::uint64_t offset, std::size_t length, char* out) const {
  // Past the end, the subtraction below would wrap round to a huge count.
  if (offset >= bytes_.size()) return 0;
  const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(length, bytes_.size() - offset));
  std::memcpy(out, bytes_.data() + offset, count);
  return count;
}

}  // namespace quillon::raw
