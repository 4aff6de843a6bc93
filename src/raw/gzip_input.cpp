/*
 * Unpacks a gzip input into a temporary file that lives as long as its UnpackedCopy or until the
 * next unpack(). unpack() creates the file and inflateInto() streams the source into it chunk by
 * chunk, so memory use does not grow with the data. On the way the first bytes are shown to the
 * caller's `recognised` check, the total is held to a limit and `stop` is polled. A failure at any
 * of these steps throws after the partial copy has been removed.
 */
#include "raw/gzip_input.h"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "base/stale_temporaries.h"
#include "raw/byte_source.h"
#include "raw/reader_error_util.h"

namespace quillon::raw {
namespace {

constexpr std::size_t ChunkBytes = 256 * 1024;

// The path ends in "/", since unpack() appends the file's name directly.
std::string temporaryFolder() {
  const char* folder = std::getenv("TMPDIR");
  std::string path = folder && *folder ? folder : "/tmp";
  if (path.back() != '/') path += '/';
  return path;
}

// Owns an inflate stream for gzip data.
class Inflater {
 public:
  Inflater() {
    // 15 is zlib's largest window, and 16 more makes it accept a gzip header and trailer only.
    if (inflateInit2(&stream_, 15 + 16) != Z_OK) throw std::bad_alloc();
  }
  ~Inflater() { inflateEnd(&stream_); }
  // A copy would share zlib's internal state and end it twice.
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
  z_stream& stream() { return stream_; }

 private:
  z_stream stream_{};
};

// Writes all of `data` to `fd`; false with errno set when the system refuses.
bool writeAll(int fd, const unsigned char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t done = ::write(fd, data, size);
    if (done < 0 && errno == EINTR) continue;
    // A write of 0 bytes counts as a failure too, or the loop might not end.
    if (done <= 0) return false;
    data += done;
    size -= static_cast<std::size_t>(done);
  }
  return true;
}

std::string shortest(double v) {
  char buffer[32];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
  return std::string(buffer, r.ptr);
}

// The copy's limit in bytes, with its text for messages.
struct Limit {
  std::uint64_t bytes = 0;
  std::string text;  // "64 GB (QUILLON_MAX_UNPACKED_GB)"
};

Limit unpackedLimit(const std::string& source) {
  double gb = UnpackedCopy::DefaultLimitGb;
  if (const char* given = std::getenv(UnpackedCopy::LimitVariable); given != nullptr && *given != '\0') {
    const char* end = given + std::strlen(given);
    const auto r = std::from_chars(given, end, gb);
    // The whole text has to be a number, so "64GB" is refused. from_chars also takes "inf" and
    // "nan", which the last two tests turn away.
    if (r.ec != std::errc() || r.ptr != end || !(gb > 0) || !std::isfinite(gb))
      throwReaderError(ReaderError::OpenFailed, source, 0,
                       std::string(UnpackedCopy::LimitVariable) + "=" + given +
                           " is no number of gigabytes above 0 (the most a gzip input may unpack to)");
  }
  Limit limit;
  const double bytes = gb * 1e9;
  // 2.5 GB gives 2500000000 bytes. Converting a double too large for 64 bits is undefined, so
  // values from 1.8e19 on, just under 2^64, become the maximum.
  limit.bytes = bytes >= 1.8e19 ? std::numeric_limits<std::uint64_t>::max() : static_cast<std::uint64_t>(bytes);
  limit.text = shortest(gb) + " GB (" + UnpackedCopy::LimitVariable + ")";
  return limit;
}

// What the stream of the copy's bytes checks on its way to the file.
struct Checks {
  // Held by reference, so a Checks must not outlive the function it was made from.
  const UnpackedCopy::Recognise& recognised;
  const std::atomic<bool>* stop;
  Limit limit;
};

// Streams the gzip members of `in` into `fd`.
void inflateInto(const FileSource& in, int fd, const std::string& copy, const Checks& checks) {
  Inflater inflater;
  z_stream& z = inflater.stream();
  std::vector<unsigned char> input(ChunkBytes), output(ChunkBytes);
  std::uint64_t offset = 0;
  std::uint64_t written = 0;
  std::string head;  // until it is recognised
  // An empty function means no check, and the head is then not collected.
  bool recognised = !checks.recognised;
  auto recognise = [&] {
    recognised = true;
    if (!checks.recognised(head))
      throwReaderError(ReaderError::BadFormat, in.path(), 0,
                       "not an mzML, mzXML or Thermo RAW file (after unpacking gzip)");
  };
  bool ended = false;  // the last member ended where the input ends
  while (true) {
    // Polled every round, so at most one chunk is read, inflated and written after `stop` is set.
    if (checks.stop != nullptr && checks.stop->load(std::memory_order_relaxed))
      throwReaderError(ReaderError::OpenFailed, in.path(), 0, "the unpacking was stopped");
    if (ended) {
      // After a member: another member, or trailing bytes that gzip ignores too.
      unsigned char magic[2] = {0, 0};
      // `offset` is where the next chunk starts; less the unused input it is the first byte after
      // the member. With offset 262144 and 1000 bytes unused, that is 261144. Reading from the
      // file also works when the two bytes lie in different chunks.
      if (in.read(offset - z.avail_in, 2, reinterpret_cast<char*>(magic)) < 2 || magic[0] != 0x1F ||
          magic[1] != 0x8B)
        break;
      // The reset leaves the unused input in place, so the next member goes on from it.
      inflateReset(&z);
      ended = false;
    }
    if (z.avail_in == 0) {
      const std::size_t got = in.read(offset, input.size(), reinterpret_cast<char*>(input.data()));
      // Input that runs out inside a member leaves `ended` false, which is reported as truncated
      // below.
      if (got == 0) break;
      offset += got;
      z.next_in = input.data();
      z.avail_in = static_cast<uInt>(got);
    }
    z.next_out = output.data();
    z.avail_out = static_cast<uInt>(output.size());
    const int status = inflate(&z, Z_NO_FLUSH);
    // Z_BUF_ERROR only says that no progress was possible; the next round brings more input or
    // finds the end.
    if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
      throwReaderError(ReaderError::BadData, in.path(), 0,
                       std::string("bad gzip data (") + (z.msg ? z.msg : "inflate failed") + ")");
    }
    const std::size_t produced = output.size() - z.avail_out;
    if (!recognised) {
      // The head never grows past HeadBytes, so the equality below is sure to be met once enough
      // bytes have come.
      head.append(reinterpret_cast<const char*>(output.data()), std::min(produced, UnpackedCopy::HeadBytes - head.size()));
      if (head.size() == UnpackedCopy::HeadBytes) recognise();
    }
    written += produced;
    // `written` runs over all members together, and the test comes before the write, so the copy
    // itself never exceeds the limit.
    if (written > checks.limit.bytes)
      throwReaderError(ReaderError::Unsupported, in.path(), 0,
                       "unpacks to more than " + checks.limit.text + "; set " + UnpackedCopy::LimitVariable +
                           " to allow more");
    if (!writeAll(fd, output.data(), produced)) {
      throwReaderError(ReaderError::OpenFailed, in.path(), 0,
                       "cannot unpack into " + copy + ": " + std::strerror(errno));
    }
    ended = status == Z_STREAM_END;
  }
  if (!ended) throwReaderError(ReaderError::BadData, in.path(), 0, "gzip data is truncated");
  // Data shorter than HeadBytes is judged here by all there is of it.
  if (!recognised) recognise();
}

}  // namespace

bool isGzip(std::string_view head) {
  // char may be signed, and 0x8B would then compare as a negative number.
  return head.size() >= 2 && static_cast<unsigned char>(head[0]) == 0x1F &&
         static_cast<unsigned char>(head[1]) == 0x8B;
}

UnpackedCopy::~UnpackedCopy() { remove(); }

// May be called again at no harm. The hash goes with the copy, so it cannot be taken for that of a
// later source.
void UnpackedCopy::remove() {
  if (!path_.empty()) ::unlink(path_.c_str());
  path_.clear();
  sourceSha1_.clear();
}

void UnpackedCopy::unpack(const std::string& source, const Recognise& recognised, const std::atomic<bool>* stop,
                          bool hash) {
  remove();
  // The source is opened and the limit read before the temporary file exists, so an error in
  // either leaves nothing to remove.
  FileSource in(source);
  if (hash) in.hashReads();
  const Checks checks{recognised, stop, unpackedLimit(source)};
  const std::string folder = temporaryFolder();
  removeStaleTemporaries(folder, NamePrefix, "");
  std::string name = folder + processTag(NamePrefix) + "XXXXXX";
  // mkstemp writes the name it chose over the X's in `name`.
  const int fd = ::mkstemp(name.data());
  if (fd < 0) {
    throwReaderError(ReaderError::OpenFailed, source, 0,
                     "cannot create a temporary file to unpack it into in " + folder + ": " + std::strerror(errno));
  }
  // Set before the unpacking, as remove() finds the file to delete by it.
  path_ = name;
  try {
    inflateInto(in, fd, name, checks);
  } catch (...) {
    ::close(fd);
    remove();
    throw;
  }
  // close() can be the first to report a failed write. Its errno is kept because remove() may
  // change it.
  if (::close(fd) != 0) {
    const int error = errno;
    remove();
    throwReaderError(ReaderError::OpenFailed, source, 0,
                     "cannot unpack into " + name + ": " + std::strerror(error));
  }
  // The hash is of the gzip file as given, not of the unpacked bytes.
  if (hash) sourceSha1_ = in.sha1();  // read to its end already: nothing more is read
}

}  // namespace quillon::raw
