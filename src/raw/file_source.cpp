/*
 * Opens a regular file and reads it by position through one descriptor that the object owns. open
 * must succeed before read is called; the size taken then bounds readInto, while read itself stops
 * where the file really ends. An object can be opened again, and fd_ is -1 while it is closed.
 */
#include "raw/file_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "raw/reader_error_util.h"

namespace quillon::raw {

FileSource::~FileSource() { close(); }

void FileSource::open(const std::string& path) {
  // Drops the previous file first, so a failed open leaves the object closed, with path_ naming
  // the file that failed.
  close();
  path_ = path;
  // Non-blocking, so that a FIFO given as input is refused instead of waiting for a writer.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) throwReaderError(ReaderError::OpenFailed, path, 0, std::strerror(errno));
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    // Saved before close can change it; it is reported when st_mode is still 0, which means fstat
    // failed.
    const int error = errno;
    ::close(fd);
    const char* cause = S_ISDIR(info.st_mode) ? "is a folder" : "not a regular file";
    throwReaderError(ReaderError::OpenFailed, path, 0, error != 0 && info.st_mode == 0 ? std::strerror(error) : cause);
  }
  fd_ = fd;
  size_ = static_cast<std::uint64_t>(info.st_size);
  ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
}

void FileSource::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  size_ = 0;
}

std::size_t FileSource::read(std::uint64_t offset, std::size_t length, char* out) const {
  std::size_t done = 0;
  while (done < length) {
    ssize_t got = ::pread(fd_, out + done, length - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throwReaderError(ReaderError::BadData, path_, 0, std::string("read failed: ") + std::strerror(errno));
    // pread may return less than asked, so only 0 marks the end.
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

std::string_view FileSource::readInto(std::uint64_t offset, std::size_t length, std::vector<char>& out) const {
  if (offset >= size_) return {};
  length = static_cast<std::size_t>(std::min<std::uint64_t>(length, size_ - offset));
  if (out.size() < length) out.resize(length);
  std::size_t got = read(offset, length, out.data());
  return std::string_view(out.data(), got);
}

}  // namespace quillon::raw
