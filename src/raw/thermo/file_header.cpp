/*
 * Reads the front of a RAW file into a FileLayout and converts its acquisition date. Size,
 * signature, version and checksum are tested in that order before a cursor walks the records
 * behind the header. That walk is sequential, because the information block starts wherever the
 * strings before it end. The version then decides where the block holds its addresses and how wide
 * they are.
 */
#include "raw/thermo/file_header.h"

#include <libdeflate.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace quillon::thermo {
namespace {

constexpr std::size_t kSeqRowStart = kFileHeaderSize;
constexpr std::size_t kInjectionBlock = 64;
constexpr std::uint32_t kMsDevice = 0;
constexpr std::size_t kAuditTime = 40;
constexpr double kFileTimeTicksPerDay = 864e9;   // 100 ns ticks
constexpr double kFileTimeToOleDays = 109205.0;  // 1601-01-01 to 1899-12-30

// Joins single bytes, so neither the alignment of `p` nor the byte order of the machine matters.
std::uint32_t le32(const unsigned char* p) {
  return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
         (std::uint32_t(p[3]) << 24);
}

// Must consume exactly what the version stores, since the cursor's end position is taken as the
// start of the information block. Of the known versions only 57 lacks the 15 further strings.
void skipSeqRowAndAsInfo(Cursor& cur, std::uint32_t version) {
  cur.skip(kInjectionBlock);
  for (int i = 0; i < 16; ++i) cur.skipPstr();
  cur.skip(4);
  if (version >= 60)
    for (int i = 0; i < 15; ++i) cur.skipPstr();
  cur.skip(6 * 4);  // ASInfo
  cur.skipPstr();
}

std::size_t infoPreambleSize(std::uint32_t version) {
  if (version < 64) return 804;
  return version == 64 ? 1840 : 1856;
}

// The controller table of version 64 and later: 16-byte entries (device type,
// device index, run-header address) from +816; the MS device has type 0.
std::uint64_t msRunHeaderAddress(Cursor& cur, std::uint64_t info, std::uint32_t controllers) {
  const std::uint64_t tableEnd = info + infoPreambleSize(cur.context().version);
  // In version 64 the table has 1840 - 816 = 1024 bytes, so 64 entries fit and a count of 65 is
  // refused. The 64-bit product cannot wrap for a huge count.
  if (controllers == 0 || 816 + std::uint64_t(controllers) * 16 > tableEnd - info)
    cur.bad("controller count " + std::to_string(controllers) + " does not fit the controller table");
  for (std::uint32_t k = 0; k < controllers; ++k) {
    cur.seek(info + 816 + 16 * std::uint64_t(k));
    const std::uint32_t type = cur.u32();
    cur.skip(4);
    const std::uint64_t address = cur.u64();
    // The first matching entry wins; later ones are not looked at.
    if (type == kMsDevice) return address;
  }
  fail(ReaderError::Unsupported, cur.context(), 0, "the file has no mass-spectrometer controller");
}

void readRawFileInfo(Cursor& cur, FileLayout& layout) {
  // The field offsets below are relative to this position, so it is saved before anything is read.
  const std::uint64_t info = cur.pos();
  const std::uint32_t version = layout.version;
  cur.skip(4);
  for (auto& f : layout.date.fields) f = cur.u16();
  cur.seek(info + 28);
  layout.controllers = cur.u32();
  if (version < 64) {
    if (layout.controllers != 1)
      fail(ReaderError::Unsupported, cur.context(), 0,
           std::to_string(layout.controllers) +
               " controllers: only single-controller files are known before version 64");
    // Steps back behind the controller count, which had to be checked first. These versions hold
    // 32-bit addresses, the later ones 64-bit.
    cur.seek(info + 24);
    layout.dataAddr = cur.u32();
    cur.seek(info + 44);
    layout.runHeaderAddr = cur.u32();
  } else {
    cur.seek(info + 808);
    layout.dataAddr = cur.u64();
    layout.runHeaderAddr = msRunHeaderAddress(cur, info, layout.controllers);
  }
  // An absolute seek, because the two branches leave the cursor at different places.
  cur.seek(info + infoPreambleSize(version));
  for (int i = 0; i < 6; ++i) cur.skipPstr();  // headings and computer name
  layout.infoEnd = cur.pos();
}

}  // namespace

bool hasFinniganMagic(const unsigned char* first, std::size_t n) {
  static const char kName[] = "Finnigan";
  if (n < 18 || first[0] != 0x01 || first[1] != 0xA1) return false;
  for (int i = 0; i < 8; ++i)
    if (first[2 + 2 * i] != static_cast<unsigned char>(kName[i]) || first[3 + 2 * i] != 0) return false;
  return true;
}

bool isKnownVersion(std::uint32_t version) {
  return version == 57 || version == 62 || version == 63 || version == 64 || version == 66;
}

// Reads the whole file in chunks of 1 MiB: 2.5 MiB takes two full chunks and one of half the size.
// `buf` is grown if needed and holds file bytes afterwards.
std::uint32_t computeChecksum(const RawSource& src, const Context& ctx, std::vector<unsigned char>& buf) {
  constexpr std::size_t kChunk = 1 << 20;
  if (buf.size() < kChunk) buf.resize(kChunk);
  std::uint32_t sum = 0;  // the format seeds Adler-32 with 0, not zlib's usual 1
  for (std::uint64_t off = 0; off < src.size();) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, src.size() - off));
    src.readAt(ctx, off, n, buf.data(), "checksum pass");
    // The stored checksum counts as four zero bytes in its own sum. Only the buffer is changed,
    // and only in the first chunk, where the field lies.
    if (off == 0 && n >= kChecksumOffset + 4) std::memset(buf.data() + kChecksumOffset, 0, 4);
    // Vectorized: zlib's adler32 took a sixth of the time of reading every scan of a 1 GB file.
    sum = libdeflate_adler32(sum, buf.data(), n);
    off += n;
  }
  return sum;
}

FileLayout readFileLayout(const RawSource& src, Context& ctx, std::vector<unsigned char>& window) {
  if (src.size() < kFileHeaderSize)
    fail(ReaderError::BadFormat, ctx, 0, "too short for a Thermo RAW file header");
  unsigned char header[kFileHeaderSize];
  src.readAt(ctx, 0, kFileHeaderSize, header, "file header");
  if (!hasFinniganMagic(header, kFileHeaderSize))
    fail(ReaderError::BadFormat, ctx, 0, "not a Thermo RAW file (no Finnigan header)");
  FileLayout layout;
  layout.version = le32(header + 36);
  layout.date.fileTime = le32(header + kAuditTime) | (std::uint64_t(le32(header + kAuditTime + 4)) << 32);
  if (!isKnownVersion(layout.version))
    fail(ReaderError::Unsupported, ctx, 0,
         "RAW file version " + std::to_string(layout.version) +
             " is not supported (known layouts: 57, 62, 63, 64, 66)");
  // Set before the cursor is used: msRunHeaderAddress takes the version from the context to size
  // its table.
  ctx.version = layout.version;
  // Taken from `header`, not from `window`, where the checksum pass blanks this field.
  const std::uint32_t stored = le32(header + kChecksumOffset);
  const std::uint32_t computed = computeChecksum(src, ctx, window);
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
  (void)stored;  // fuzzed bytes never carry a right checksum: let them reach the structure checks
  if (false)
#else
  if (stored != computed)
#endif
    fail(ReaderError::BadData, ctx, 0,
         "checksum mismatch (stored " + std::to_string(stored) + ", computed " + std::to_string(computed) +
             "): the file is truncated or corrupt");
  Cursor cur(src, ctx, kSeqRowStart, src.size(), "file information", window, 64 * 1024);
  skipSeqRowAndAsInfo(cur, layout.version);
  readRawFileInfo(cur, layout);
  return layout;
}

double oleDate(const AcquisitionDate& date) {
  const auto& f = date.fields;
  const int y = f[0], m = f[1], d = f[3];
  // Fields out of range fall back to the file time, and to NaN when that is 0 too. A file time of
  // 109206 days' worth of ticks gives 1.0, which is 1899-12-31.
  if (y < 1900 || m < 1 || m > 12 || d < 1 || d > 31 || f[4] > 23 || f[5] > 59 || f[6] > 59 || f[7] > 999) {
    if (date.fileTime == 0) return std::numeric_limits<double>::quiet_NaN();
    return double(date.fileTime) / kFileTimeTicksPerDay - kFileTimeToOleDays;
  }
  // Days from the civil date (proleptic Gregorian), relative to 1899-12-30.
  const int yy = y - (m <= 2);
  const int era = yy / 400;
  const int yoe = yy - era * 400;
  // Years are counted from March, so a leap day comes last and shifts no other month. For
  // 2000-03-01, era is 5 and doy and doe are 0, so days is 5 * 146097 - 719468 = 11017, and the
  // OLE date is 11017 + 25569 = 36586.
  const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const long days = long(era) * 146097 + doe - 719468;  // days since 1970-01-01
  const long oleEpoch = -25569;                         // 1899-12-30 relative to 1970-01-01
  // The time of day becomes the fraction: 18:00 is 64800 seconds, or 0.75.
  const double seconds = f[4] * 3600.0 + f[5] * 60.0 + f[6] + f[7] / 1000.0;
  return double(days - oleEpoch) + seconds / 86400.0;
}

}  // namespace quillon::thermo
