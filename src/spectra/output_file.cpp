/*
 * Gathers output in a caller's buffer and hands it to a file descriptor when room runs out, at
 * close(), or before overwrite() and readBack() touch the file. The descriptor is either opened by
 * name and closed here, or borrowed from the caller and left open. With a byte vector as
 * destination, the same calls grow that vector and use no descriptor. System call errors that
 * matter end in fail(), which throws, so a caller must reach close() to learn whether the last
 * bytes were written.
 */
#include "spectra/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "spectra/spectrum_file_writer.h"

namespace quillon {
namespace {
constexpr std::size_t BufferSize = std::size_t{1} << 20;
}

OutputFile::OutputFile(const OutputTarget& target, Mode mode, std::vector<char>& buffer)
    : name_(target.name), buffer_(buffer) {
  if (buffer_.size() < BufferSize) buffer_.resize(BufferSize);
  if (target.fd >= 0) {
    fd_ = target.fd;
    owned_ = false;
    // Truncating a file, even an empty one, makes ext4 write its data out
    // while it is closed (auto_da_alloc): a second for a few GB, all of it
    // waiting. A staged file is mostly new, and then left as it is.
    struct stat status {};
    const bool empty = ::fstat(fd_, &status) == 0 && status.st_size == 0;
    // A failed truncation yields -1 just as a failed seek does, so the one test below covers both
    // while errno still holds the cause. If fstat fails, the file counts as not empty and is
    // truncated.
    const off_t at = mode == Mode::Create ? empty || ::ftruncate(fd_, 0) == 0 ? ::lseek(fd_, 0, SEEK_SET) : -1
                                          : ::lseek(fd_, 0, SEEK_END);
    if (at < 0) fail(mode == Mode::Create ? "Cannot create" : "Cannot open for appending", errno);
    return;
  }
  const std::string& name = target.name;
  // Read and write: a created file may be read back (see readBack).
  const int flags = O_CREAT | O_CLOEXEC | (mode == Mode::Create ? O_RDWR | O_TRUNC : O_WRONLY | O_APPEND);
  do {
    fd_ = ::open(name.c_str(), flags, 0666);
  } while (fd_ < 0 && errno == EINTR);
  if (fd_ < 0 && errno == EACCES && mode == Mode::Create) {  // a file we may write but not read
    do {
      // The access mode is a value, not independent bits, so O_RDWR has to be cleared before
      // O_WRONLY is set.
      fd_ = ::open(name.c_str(), (flags & ~O_RDWR) | O_WRONLY, 0666);
    } while (fd_ < 0 && errno == EINTR);
  }
  if (fd_ < 0) fail(mode == Mode::Create ? "Cannot create" : "Cannot open for appending", errno);
}

OutputFile::OutputFile(std::vector<char>& bytes)
    : buffer_(bytes), used_(bytes.size()), owned_(false), memory_(true) {}

OutputFile::~OutputFile() {
  if (fd_ >= 0 && owned_) ::close(fd_);
}

void OutputFile::putRepeated(char c, std::size_t n) {
  while (n > 0) {
    // Long runs go in pieces so that a file's buffer need not grow for them: 2.5 MiB takes chunks
    // of 1, 1 and 0.5 MiB.
    const std::size_t chunk = std::min(n, BufferSize);
    std::memset(reserve(chunk), c, chunk);
    commit(chunk);
    n -= chunk;
  }
}

void OutputFile::makeRoom(std::size_t n) {
  if (memory_) {
    // Doubling keeps many small puts cheap, and a large request wins over it: with 100 bytes held
    // in a full vector, a need for 300 gives 400, not 200.
    buffer_.resize(std::max(buffer_.size() * 2, used_ + n));
    return;
  }
  flush();
  if (buffer_.size() < n) buffer_.resize(n);
}

void OutputFile::putThrough(const char* text, std::size_t n) {
  flush();
  writeAll(text, n);
}

void OutputFile::flush() {
  writeAll(buffer_.data(), used_);
  used_ = 0;
}

void OutputFile::writeAll(const char* data, std::size_t size) {
  std::size_t left = size;
  while (left > 0) {
    const ssize_t written = ::write(fd_, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      fail("Cannot write", errno);
    }
    data += written;
    // A write may take fewer bytes than asked, so the loop goes on with the rest.
    left -= static_cast<std::size_t>(written);
  }
  // Writes to a held file that was removed succeed and go nowhere.
  struct stat info {};
  if (!owned_ && ::fstat(fd_, &info) == 0 && info.st_nlink == 0) fail("Cannot write", ENOENT);
}

void OutputFile::close() {
  if (memory_) {
    buffer_.resize(used_);
    return;
  }
  flush();
  const int fd = fd_;
  // Cleared before closing, so that the destructor cannot close the same descriptor number again
  // if fail() throws.
  fd_ = -1;
  if (owned_ && ::close(fd) != 0 && errno != EINTR) fail("Cannot close", errno);
}

void OutputFile::overwrite(long long offset, const char* bytes, std::size_t n) {
  if (memory_) {
    std::memcpy(buffer_.data() + offset, bytes, n);
    return;
  }
  flush();
  while (n > 0) {
    // pwrite leaves the file offset alone, so later flushes still continue after the last byte
    // put.
    const ssize_t written = ::pwrite(fd_, bytes, n, static_cast<off_t>(offset));
    if (written < 0) {
      if (errno == EINTR) continue;
      fail("Cannot write", errno);
    }
    bytes += written;
    offset += written;
    n -= static_cast<std::size_t>(written);
  }
}

std::size_t OutputFile::readBack(long long offset, char* into, std::size_t n) {
  if (memory_) {
    // With 100 bytes put, offset 90 and n = 20 give 10 bytes; offset 100 gives none.
    const std::size_t held = offset < static_cast<long long>(used_) ? used_ - static_cast<std::size_t>(offset) : 0;
    n = std::min(n, held);
    if (n > 0) std::memcpy(into, buffer_.data() + offset, n);
    return n;
  }
  flush();
  std::size_t got = 0;
  while (got < n) {
    const ssize_t r = ::pread(fd_, into + got, n - got, static_cast<off_t>(offset) + static_cast<off_t>(got));
    if (r < 0) {
      if (errno == EINTR) continue;
      fail("Cannot read back", errno);
    }
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  return got;
}

void OutputFile::fail(const char* action, int error) {
  // Dropped so that no later flush sends the bytes of a failed write again.
  used_ = 0;
  throw OutputError(std::string(action) + " " + name_ + ": " + std::strerror(error));
}

}  // namespace quillon
