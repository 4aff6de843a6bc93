/*
 * Serves positional reads from a regular file or from memory, with readInto clipping a request to
 * size() before it calls the virtual read. FileSource takes the size once at opening and treats it
 * as fixed, so a read that finds it changed throws. Reads carry their own offset and move no file
 * position, so their order does not matter.
 */
#include "raw/byte_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "raw/reader_error_util.h"

namespace quillon::raw {

std::string_view ByteSource::readInto(std::uint64_t offset, std::size_t length,
                                      std::vector<char>& out) const {
  const std::uint64_t total = size();
  if (offset >= total) return {};
  // The subtraction cannot wrap, since offset is below total; at offset 90 of 100 a request for 50
  // becomes 10.
  length = static_cast<std::size_t>(std::min<std::uint64_t>(length, total - offset));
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
    // Saved first, because close may overwrite errno. The destructor does not run when a
    // constructor throws, so the descriptor is closed by hand.
    const int error = errno;
    ::close(fd);
    const char* cause = S_ISDIR(info.st_mode) ? "is a folder" : "not a regular file";
    // A zero st_mode means fstat filled nothing in, so errno holds the cause and not the file
    // type.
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

std::size_t FileSource::read(std::uint64_t offset, std::size_t length, char* out) const {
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
  // A grown file still delivers the full length, so only a fresh fstat shows it; reads that stop
  // before the end skip that call.
  if (offset + length >= size_) {
    struct stat info {};
    if (::fstat(fd_, &info) != 0 || static_cast<std::uint64_t>(info.st_size) != size_) changed();
  }
  return done;
}

std::size_t MemorySource::read(std::uint64_t offset, std::size_t length, char* out) const {
  if (offset >= bytes_.size()) return 0;
  const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(length, bytes_.size() - offset));
  std::memcpy(out, bytes_.data() + offset, count);
  return count;
}

}  // namespace quillon::raw
