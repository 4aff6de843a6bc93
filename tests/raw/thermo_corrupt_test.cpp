// Damaged Thermo RAW files: copies of the real files, flipped or cut at run time in
// a temporary folder, must each give a ReaderError naming the file and the cause.
// "Resealed" copies get a fresh checksum so that the structure checks behind it
// are reached.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "raw/raw_file_reader.h"
#include "raw/thermo_raw_reader.h"
#include "scratch_raw_files.h"
#include "thermo_synthetic.h"

namespace quillon {
namespace {

using Bytes = std::vector<unsigned char>;

// small.RAW (version 57) layout.
constexpr std::size_t kData = 29422;
// The offsets fit small.RAW alone. The sweep further down uses other files and so carries its own
// run-header offsets, and replacing the sample means finding every offset here again.
constexpr std::size_t kRunHeader = 1415090;
constexpr std::size_t kIndex = 1481818;
constexpr std::size_t kEvents = 1485274;
// Entry n, counted from zero, starts at kIndex + n * kIndexEntry, so scan 5 is entry 4. The 48
// entries take 48 * 72 = 3456 bytes and end exactly at kEvents (1481818 + 3456 = 1485274).
constexpr std::size_t kIndexEntry = 72;
constexpr std::size_t kChecksum = 0x94;

// A file that cannot be opened comes back as an empty vector, not as an error. The callers index
// the result at fixed offsets, so the sample has to be present.
Bytes load(const std::string& name) {
  std::ifstream in(std::string(QUILLON_TEST_DATA) + "/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Writes the low byte first, whatever the host's byte order: 65 becomes 41 00 00 00 in hex. There
// is no bounds check, so at + 4 must not exceed the size of the buffer.
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

// The top byte is widened to unsigned before its shift, because a byte of 0x80 or more shifted by
// 24 as an int would land in the sign bit.
std::uint32_t get32(const Bytes& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t(b[at + 3]) << 24);
}

using test::reseal;

class DamagedRawFile : public test::ScratchRawFiles {
 protected:
  // Reads the whole file; returns the first ReaderError, or fails.
  ReaderError readAll(const std::string& path) {
    // Only ReaderError is caught. Another exception type leaves the helper and fails the test,
    // which is wanted, since damage must surface as a ReaderError.
    try {
      readEveryScan(path);
    } catch (const ReaderError& e) {
      return e;
    }
    // ADD_FAILURE records the failure and carries on. FAIL or an ASSERT macro would not compile
    // here, as they return without a value; the error below only satisfies the return type.
    ADD_FAILURE() << path << " was read without error";
    return ReaderError(ReaderError::BadData, "");
  }

  void expectError(const Bytes& b, const std::string& name, ReaderError::Code code,
                   const std::string& cause) {
    // The path that keep returns is the one read and the one searched for in the message, so the
    // file name is checked along with the cause.
    const std::string path = keep(b, name);
    const ReaderError e = readAll(path);
    EXPECT_EQ(e.code(), code) << name << ": " << e.what();
    const std::string msg = e.what();
    EXPECT_NE(msg.find(path), std::string::npos) << msg;
    EXPECT_NE(msg.find(cause), std::string::npos) << name << ": " << msg;
  }
};

// These copies are not resealed, so damage in any of the four regions must give the same cause,
// whatever the damaged field means.
TEST_F(DamagedRawFile, FlippedBytesFailTheChecksum) {
  const Bytes original = load("small.RAW");
  const struct {
    const char* name;
    std::size_t at;
  } cases[] = {
      {"packet", kData + 1000}, {"index", kIndex + 30}, {"header", 200}, {"run-header", kRunHeader + 50}};
  for (const auto& c : cases) {
    Bytes b = original;
    // XOR with a nonzero mask changes the byte whatever its value, so no case can turn out to be
    // an undamaged copy.
    b[c.at] ^= 0x5A;
    expectError(b, std::string("flip-") + c.name + ".RAW", ReaderError::BadData, "checksum mismatch");
  }
}

TEST_F(DamagedRawFile, TruncatedCopiesAreRefused) {
  const Bytes original = load("small.RAW");
  for (std::size_t cut : {std::size_t(0), std::size_t(17), std::size_t(1000), std::size_t(1356), kData + 5000,
                          kRunHeader + 100, kIndex + 10, original.size() - 1}) {
    // Keeps the first cut bytes: 0 gives an empty file, and size - 1 loses just the last byte.
    const Bytes b(original.begin(), original.begin() + std::ptrdiff_t(cut));
    const std::string path = keep(b, "cut-" + std::to_string(cut) + ".RAW");
    const ReaderError e = readAll(path);
    // How much is left decides whether the file is still recognised as RAW, so either code is
    // accepted and no cause text is compared.
    EXPECT_TRUE(e.code() == ReaderError::BadData || e.code() == ReaderError::BadFormat) << e.what();
    EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
  }
}

TEST_F(DamagedRawFile, ResealedDamageIsCaughtByTheStructureChecks) {
  const Bytes original = load("small.RAW");
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing; the offsets they use
    // are constexpr.
    void (*damage)(Bytes&);
    ReaderError::Code code;
    const char* cause;
  };
  // Messages count scans from one and entries from zero: damage in entry 2 is reported as scan 3,
  // and in entry 4 as scan 5.
  const Case cases[] = {
      {"version", [](Bytes& b) { put32(b, 36, 65); }, ReaderError::Unsupported, "version 65"},
      {"own-address", [](Bytes& b) { put32(b, kRunHeader + 7396, 12); }, ReaderError::BadData, "own address"},
      {"packet-size",
       [](Bytes& b) { put32(b, kIndex + 4 * kIndexEntry + 20, get32(b, kIndex + 4 * kIndexEntry + 20) + 4); },
       ReaderError::BadData, "scan 5"},
      {"packet-beyond-data", [](Bytes& b) { put32(b, kIndex + 2 * kIndexEntry, 0x7FFFFFF0); },
       ReaderError::BadData, "outside the data area"},
      {"packet-type", [](Bytes& b) { put32(b, kIndex + 2 * kIndexEntry + 16, 23); }, ReaderError::Unsupported,
       "packet type 23 (unknown)"},
      {"tsq-packet-type", [](Bytes& b) { put32(b, kIndex + 2 * kIndexEntry + 16, 24); }, ReaderError::BadData,
       "scan 3"},
      {"reaction-count", [](Bytes& b) { put32(b, kEvents + 4 + 80, 0x7FFFFFFF); }, ReaderError::BadData,
       "reaction count"},
      {"ordinal", [](Bytes& b) { put32(b, kIndex + 7 * kIndexEntry + 4, 3); }, ReaderError::BadData,
       "ordinal"},
      {"ordinal-0-next",
       [](Bytes& b) {
         // Both fields change together: entry 7 gets ordinal 0, while the field at +12 gets 7, the
         // entry's own zero-based position. The second value must not excuse the first.
         put32(b, kIndex + 7 * kIndexEntry + 4, 0);
         put32(b, kIndex + 7 * kIndexEntry + 12, 7);
       },
       ReaderError::BadData, "ordinal"},
      {"scan-range", [](Bytes& b) { put32(b, kRunHeader + 12, 0); }, ReaderError::BadData, "scan range"},
      {"scan-count", [](Bytes& b) { put32(b, kRunHeader + 12, 0xFFFFFFF0); }, ReaderError::BadData,
       "does not fit"},
      {"centroid-count",
       [](Bytes& b) { put32(b, kData + get32(b, kIndex + 2 * kIndexEntry) + 40, 0x10000000); },
       ReaderError::BadData, "peak count"},
  };
  for (const Case& c : cases) {
    Bytes b = original;
    c.damage(b);
    // Resealing has to follow the damage. Done earlier, the checksum would not match and the
    // structure check under test would not be reached.
    reseal(b);
    expectError(b, std::string("sealed-") + c.name + ".RAW", c.code, c.cause);
  }
}

// A scan's packet cut short (its index entry gives fewer bytes than it holds):
// the error names the scan and a byte within what is left of its packet.
TEST_F(DamagedRawFile, ATruncatedPacketGivesItsScanAndTheByte) {
  Bytes b = load("small.RAW");
  const std::size_t entry = kIndex + 4 * kIndexEntry;  // scan 5
  const std::uint64_t packet = kData + get32(b, entry);
  constexpr std::uint32_t Left = 16;
  put32(b, entry + 20, Left);
  reseal(b);
  const std::string path = keep(b, "cut-packet.RAW");
  const ReaderError e = readAll(path);
  EXPECT_EQ(e.code(), ReaderError::BadData) << e.what();
  EXPECT_EQ(e.scan(), 5) << e.what();
  ASSERT_TRUE(e.offset()) << e.what();
  EXPECT_GE(*e.offset(), packet) << e.what();
  EXPECT_LE(*e.offset(), packet + Left) << e.what();
  EXPECT_TRUE(std::string(e.what()).starts_with(path + ": RAW version 57: scan 5 at byte " +
                                                std::to_string(*e.offset()) + ": scan packet: "))
      << e.what();
}

// A trailer-extra field whose value type the format does not define is refused by name.
TEST_F(DamagedRawFile, UnknownTrailerValueTypeIsRefused) {
  Bytes b = load("small.RAW");
  const std::u16string label = u"Charge State:";
  const auto* first = reinterpret_cast<const unsigned char*>(label.data());
  // The label is compared as raw UTF-16 bytes, 13 characters or 26 bytes, which assumes a host
  // with the file's little-endian order. The search starts at the run header to skip the packets.
  const auto it =
      std::search(b.begin() + std::ptrdiff_t(kRunHeader), b.end(), first, first + 2 * label.size());
  ASSERT_NE(it, b.end());
  // Three 4-byte fields precede the label, so the type lies 12 bytes before it.
  put32(b, std::size_t(it - b.begin()) - 12, 99);  // u32 type, u32 length, u32 count, label
  reseal(b);
  expectError(b, "value-type.RAW", ReaderError::Unsupported, "value type 99");
}

// Every single flipped byte, checksum resealed: the reader either reads the file or
// refuses it with a ReaderError; it never reads outside the file or crashes. Dense
// over the structures from the run header on, sparse over the packets before it.
TEST_F(DamagedRawFile, ResealedFlipsAnywhereNeverEscapeTheChecks) {
  const struct {
    const char* file;
    std::size_t runHeader, sparse, dense;
  } files[] = {{"raw/C2-6.raw", 184224, 4999, 211},  // version 62, one FT profile scan
               {"raw/thermo.raw", 39048, 997, 41}};  // version 66, empty run
  for (const auto& f : files) {
    SCOPED_TRACE(f.file);
    const Bytes original = load(f.file);
    const std::string path = "sweep.raw";
    int refused = 0, read = 0;
    // The step depends on the current position. In thermo.raw it goes 0, 997 and so on to 38883,
    // then 39880, which is past the run header, and from there by 41.
    for (std::size_t at = 0; at < original.size(); at += at < f.runHeader ? f.sparse : f.dense) {
      Bytes b = original;
      b[at] ^= 0xFF;
      // A flip inside the four checksum bytes is left unsealed, because resealing would overwrite
      // it and restore the original file.
      if (at < kChecksum || at >= kChecksum + 4) reseal(b);
      keep(b, path);
      try {
        readEveryScan(path);
        ++read;
      } catch (const ReaderError&) {
        ++refused;
      }
    }
    // Both outcomes must occur; a sweep that refused or accepted everything would say little about
    // the checks.
    EXPECT_GT(refused, 0);
    EXPECT_GT(read, 0);
  }
}

// Scan numbers come from the run header: a run whose first scan is 3 presents
// scans 1 and 2 as empty scans and its first stored scan as scan 3.
TEST_F(DamagedRawFile, ScanNumbersStartAtTheRunHeadersFirstScan) {
  Bytes b = load("small.RAW");
  put32(b, kRunHeader + 8, 3);
  // Scans 3 to 50 are 48 scans, the number stored, so the changed range still fits the index.
  put32(b, kRunHeader + 12, 50);
  reseal(b);
  const std::string path = write(b, "first-scan-3.RAW");
  auto reader = makeThermoRawReader();
  ASSERT_EQ(reader->openFile(path), 0);
  ASSERT_EQ(reader->scanCount(), 50);
  PeakArray peaks;
  for (int scan : {1, 2}) {
    EXPECT_EQ(reader->scanFilter(scan), "");
    EXPECT_EQ(reader->retentionTime(scan), 0.0);
    EXPECT_EQ(reader->trailerValue(scan, "Charge State:"), 0.0);
    reader->peakList(scan, peaks);
    EXPECT_TRUE(peaks.empty());
  }
  // The stored scans move up by two: this is the first stored scan, and scan 5 below is the third.
  EXPECT_EQ(reader->scanFilter(3), "FTMS + p ESI Full ms [200.00-2000.00]");
  EXPECT_EQ(reader->scanFilter(5), "ITMS + c ESI d Full ms2 810.79@cid35.00 [210.00-1635.00]");
  EXPECT_NEAR(reader->retentionTime(3), 0.004935, 1e-12);
  EXPECT_THROW(reader->scanFilter(51), ReaderError);
}

TEST(ThermoRawErrors, WrongFilesAndMisuseAreRefused) {
  // One reader goes through all the steps in order, so the later successful open also shows that
  // failed opens leave it usable.
  auto reader = makeThermoRawReader();
  try {
    reader->scanCount();
    ADD_FAILURE() << "no error without an open file";
  } catch (const ReaderError& e) {
    EXPECT_EQ(e.code(), ReaderError::NotOpen);
  }
  const std::string mzml = std::string(QUILLON_TEST_DATA) + "/small.mzML";
  try {
    reader->openFile(mzml);
    ADD_FAILURE() << "an mzML file opened as RAW";
  } catch (const ReaderError& e) {
    EXPECT_EQ(e.code(), ReaderError::BadFormat);
    EXPECT_NE(std::string(e.what()).find(mzml), std::string::npos);
  }
  try {
    reader->openFile(std::string(QUILLON_TEST_DATA) + "/no-such-file.RAW");
    ADD_FAILURE() << "a missing file opened";
  } catch (const ReaderError& e) {
    EXPECT_EQ(e.code(), ReaderError::OpenFailed);
  }
  ASSERT_EQ(reader->openFile(std::string(QUILLON_TEST_DATA) + "/small.RAW"), 0);
  // The valid numbers are 1 to 48; 0 and 49 are the nearest ones outside.
  for (int scan : {0, 49, -1}) {
    try {
      reader->scanFilter(scan);
      ADD_FAILURE() << "scan " << scan << " was read";
    } catch (const ReaderError& e) {
      EXPECT_EQ(e.code(), ReaderError::BadScan);
    }
  }
  reader->closeFile();
  EXPECT_THROW(reader->retentionTime(1), ReaderError);
}

}  // namespace
}  // namespace quillon
