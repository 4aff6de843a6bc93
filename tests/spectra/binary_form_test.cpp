// Binary and compressed spectrum files: byte layout, zlib blocks and the first word.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "spectra/spectrum_file_writer.h"
#include "test_files.h"

namespace quillon {
namespace {

using testing::fullRecord;
using testing::readAt;
using testing::readFile;
using testing::ScratchFolder;

// Records start at byte 2056: two 32-bit words at offsets 0 and 4, then the 2048-byte header block
// from offset 8.
constexpr std::size_t Prefix = 8 + 2048;

SpectrumCollection headerOnly() {
  SpectrumCollection c;
  c.addHeaderLine("CreationDate\t8-11-2009\n");
  c.addHeaderLine("Extractor\tQuillon\n");
  return c;
}


// The binary forms by their first word: 1 and 3 plain, 2 and 4 compressed.
SpectrumForm binaryForm(std::int32_t firstWord) { return {false, firstWord % 2 == 0, firstWord}; }

// The name is the same on each call, so a second call in one folder relies on create replacing the
// earlier file; leftover bytes would upset the size checks below.
std::string writeBinary(const ScratchFolder& folder, std::int32_t firstWord, const SpectrumCollection& c) {
  SpectrumFileWriter().create(folder.file("out.bin"), binaryForm(firstWord), c);
  return readFile(folder.file("out.bin"));
}

TEST(BinaryForm, EmptyFileIsPrefixAndHeaderBlock) {
  ScratchFolder folder;
  const SpectrumCollection c = headerOnly();
  // One collection goes through the four codes. Without records the compressed forms have nothing
  // to compress, so the four files differ in the first word alone.
  for (const std::int32_t code : {1, 2, 3, 4}) {
    const std::string bytes = writeBinary(folder, code, c);
    ASSERT_EQ(bytes.size(), Prefix);
    EXPECT_EQ(readAt<std::int32_t>(bytes, 0), code);
    EXPECT_EQ(readAt<std::int32_t>(bytes, 4), 2);
    // The compare covers the full 2048 bytes, so whatever follows the two lines in the
    // collection's block must reach the file as well.
    EXPECT_EQ(std::memcmp(bytes.data() + 8, c.headerLines().data(), 2048), 0);
  }
}

TEST(BinaryForm, PlainRecordLayout) {
  ScratchFolder folder;
  SpectrumCollection c = headerOnly();
  c.addSpectrum(fullRecord());
  const std::string bytes = writeBinary(folder, 3, c);
  // 68 fixed bytes, then 12 for each charge state (a 4-byte integer and an 8-byte double) and 12
  // for each peak (an 8-byte double and a 4-byte float).
  ASSERT_EQ(bytes.size(), Prefix + 128);  // 68 + 2 * 12 + 3 * 12
  const std::size_t r = Prefix;
  EXPECT_EQ(readAt<std::int32_t>(bytes, r + 0), 101);
  EXPECT_EQ(readAt<std::int32_t>(bytes, r + 4), 103);
  // EXPECT_EQ compares doubles exactly, so a value narrowed to float on its way to the file would
  // fail here.
  EXPECT_EQ(readAt<double>(bytes, r + 8), 722.3349);
  EXPECT_EQ(readAt<float>(bytes, r + 16), 23.456789f);
  EXPECT_EQ(readAt<float>(bytes, r + 20), 1234.5f);
  EXPECT_EQ(readAt<double>(bytes, r + 24), 445.120483);
  EXPECT_EQ(readAt<double>(bytes, r + 32), -0.0123);
  EXPECT_EQ(readAt<double>(bytes, r + 40), 1e-7);
  EXPECT_EQ(readAt<double>(bytes, r + 48), 98765.4321);
  EXPECT_EQ(readAt<float>(bytes, r + 56), 12.75f);
  // The two counts close the fixed part: 2 charge states, which start at 68, and 3 peaks, which
  // start at 68 + 2 * 12 = 92.
  EXPECT_EQ(readAt<std::int32_t>(bytes, r + 60), 2);
  EXPECT_EQ(readAt<std::int32_t>(bytes, r + 64), 3);
  EXPECT_EQ(readAt<std::int32_t>(bytes, r + 68), 2);
  EXPECT_EQ(readAt<double>(bytes, r + 72), 1443.66);
  EXPECT_EQ(readAt<std::int32_t>(bytes, r + 80), 3);
  // Entries are packed without padding. The second charge state starts at 80 and its double at 84,
  // not at the next multiple of 8.
  EXPECT_EQ(readAt<double>(bytes, r + 84), 2165.48);
  EXPECT_EQ(readAt<double>(bytes, r + 92), 100.5);
  EXPECT_EQ(readAt<float>(bytes, r + 100), 10.0f);
  EXPECT_EQ(readAt<double>(bytes, r + 104), 200.25);
  EXPECT_EQ(readAt<float>(bytes, r + 112), 20.5f);
  EXPECT_EQ(readAt<double>(bytes, r + 116), 300.125);
  EXPECT_EQ(readAt<float>(bytes, r + 124), -1.0f);
}

TEST(BinaryForm, EmptyRecordSizes) {
  ScratchFolder folder;
  SpectrumCollection c;
  c.addSpectrum(Spectrum());
  // A record with no charge states and no peaks is its fixed part alone. The collection has no
  // header lines either, yet the prefix keeps its full size.
  EXPECT_EQ(writeBinary(folder, 1, c).size(), Prefix + 68);
  const std::string compressed = writeBinary(folder, 2, c);
  // 92 = 68 fixed bytes + two 4-byte block lengths + two blocks of 8 bytes. An empty peak list
  // still gets both lengths and both zlib streams.
  ASSERT_EQ(compressed.size(), Prefix + 92);
  // zlib turns empty input into 8 bytes: 2 of header, 2 of deflate data and 4 of checksum.
  EXPECT_EQ(readAt<std::uint32_t>(compressed, Prefix + 68), 8u);
  EXPECT_EQ(readAt<std::uint32_t>(compressed, Prefix + 72), 8u);
}

// The bytes zlib's one-call compress makes of `size` bytes at `data`.
std::string zlibOf(const void* data, std::size_t size) {
  // compressBound gives the worst-case size, so compress cannot fail for want of room, even on
  // data that grows.
  std::vector<Bytef> out(compressBound(static_cast<uLong>(size)));
  // In and out value: the room on entry, the bytes used on return.
  uLongf length = out.size();
  EXPECT_EQ(compress(out.data(), &length, static_cast<const Bytef*>(data), static_cast<uLong>(size)), Z_OK);
  return std::string(reinterpret_cast<const char*>(out.data()), length);
}

// The 16 spare bytes let a stream that holds slightly more than expected inflate in full; the
// result is then longer than the caller's data and the comparison fails on content.
std::string inflated(const std::string& block, std::size_t size) {
  std::string out(size + 16, '\0');
  uLongf length = out.size();
  EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &length,
                       reinterpret_cast<const Bytef*>(block.data()), static_cast<uLong>(block.size())),
            Z_OK);
  out.resize(length);
  return out;
}

// Parallel arrays: the same index in both is one peak. They are kept apart because the compressed
// form stores them as two streams, so each can be compared with its block directly.
struct PeakArrays {
  const char* name;
  std::vector<double> mz;
  std::vector<float> intensity;
};

// Centroid-like (scattered values), profile-like (a smooth m/z grid under
// peaks with noise) and a short list.
std::vector<PeakArrays> peakTables() {
  std::vector<PeakArrays> tables = {{"centroid", {}, {}}, {"profile", {}, {}}, {"short", {100.5, 200.25}, {10.0f, -1.0f}}};
  for (int i = 0; i < 5000; ++i) {
    // The scatter is at most 100 * 1e-4 = 0.01, less than the step of 0.013, so the m/z values
    // still rise. For i = 1, 7919 % 101 = 41 and the value is 300.0171.
    tables[0].mz.push_back(300.0 + i * 0.013 + (i * 7919 % 101) * 1e-4);
    tables[0].intensity.push_back(static_cast<float>((i * 7919) % 10007));
    // Squaring an even grid gives m/z from 400 to about 625 with spacing that widens slowly.
    const double grid = 20.0 + i * 1e-3;
    tables[1].mz.push_back(grid * grid);
    const double wave = std::sin(i * 0.05);
    // The product fits an int for these 5000 rows (4999 * 104729 = 523540271), but would overflow
    // a 32-bit one past about 20500 rows.
    tables[1].intensity.push_back(static_cast<float>(1e5 * wave * wave + (i * 104729) % 997));
  }
  return tables;
}

// Header (deflate, 32 KiB window at most, no preset dictionary, check bits),
// Adler-32 of the contents, and the contents as zlib inflates them.
void expectZlibStream(const std::string& block, const void* data, std::size_t size) {
  // Two header bytes and four checksum bytes are the least a stream can have. The check also
  // guards the reads below, and on failure it leaves only this function, not the calling test.
  ASSERT_GE(block.size(), 6u);
  const auto cmf = static_cast<unsigned char>(block[0]);
  const auto flg = static_cast<unsigned char>(block[1]);
  EXPECT_EQ(cmf & 0x0f, 8);
  EXPECT_LE(cmf >> 4, 7);
  // The second byte is chosen to make the pair a multiple of 31: 0x78 0x9C is 30876 = 31 * 996.
  EXPECT_EQ((cmf * 256 + flg) % 31, 0);
  EXPECT_EQ(flg & 0x20, 0);
  const auto* tail = reinterpret_cast<const unsigned char*>(block.data() + block.size() - 4);
  // The checksum is stored most significant byte first, hence the shifts. Reading through unsigned
  // char keeps bytes above 0x7f from being sign-extended.
  const std::uint32_t stored = (std::uint32_t{tail[0]} << 24) | (std::uint32_t{tail[1]} << 16) |
                               (std::uint32_t{tail[2]} << 8) | tail[3];
  EXPECT_EQ(stored, adler32(adler32(0, nullptr, 0), static_cast<const Bytef*>(data), static_cast<uInt>(size)));
  EXPECT_EQ(inflated(block, size), std::string(static_cast<const char*>(data), size));
}

TEST(BinaryForm, CompressedPeaksAreTwoZlibStreamsNearZlibsSize) {
  ScratchFolder folder;
  for (const PeakArrays& table : peakTables()) {
    SCOPED_TRACE(table.name);
    Spectrum s;
    for (std::size_t i = 0; i < table.mz.size(); ++i) s.peaks.push_back({table.mz[i], table.intensity[i]});
    SpectrumCollection c;
    c.addSpectrum(s);
    // The empty record after the peaks shows that the next record begins exactly where the two
    // lengths say the blocks end.
    c.addSpectrum(Spectrum());
    const std::string bytes = writeBinary(folder, 4, c);
    const std::size_t peaks = Prefix + 68;
    ASSERT_EQ(readAt<std::int32_t>(bytes, Prefix + 64), static_cast<std::int32_t>(table.mz.size()));
    // There are no charge states, so the lengths follow the 68 fixed bytes directly: m/z first,
    // then intensity.
    const std::uint32_t a = readAt<std::uint32_t>(bytes, peaks);
    const std::uint32_t b = readAt<std::uint32_t>(bytes, peaks + 4);
    ASSERT_EQ(bytes.size(), peaks + 8 + a + b + 92);  // then the empty record
    const std::string mzBlock = bytes.substr(peaks + 8, a);
    const std::string intensityBlock = bytes.substr(peaks + 8 + a, b);
    expectZlibStream(mzBlock, table.mz.data(), 8 * table.mz.size());
    expectZlibStream(intensityBlock, table.intensity.data(), 4 * table.intensity.size());
    const std::size_t zlibSize =
        zlibOf(table.mz.data(), 8 * table.mz.size()).size() + zlibOf(table.intensity.data(), 4 * table.intensity.size()).size();
    // Only the upper side is bounded, so a smaller result passes. With 40000 bytes from zlib the
    // limit is 40816.
    EXPECT_LE(a + b, zlibSize * 102 / 100 + 16);  // a few bytes of slack for the short list
  }
}

// Append writes records only, in the form it is handed, whatever the file holds.
TEST(BinaryForm, AppendAddsRecordsWithoutPrefix) {
  ScratchFolder folder;
  SpectrumCollection c;
  c.addSpectrum(fullRecord());
  SpectrumFileWriter writer;
  writer.create(folder.file("run.bsrm"), binaryForm(3), c);
  writer.append(folder.file("run.bsrm"), binaryForm(3), c);
  const std::string bytes = readFile(folder.file("run.bsrm"));
  EXPECT_EQ(readAt<std::int32_t>(bytes, 0), 3);
  ASSERT_EQ(bytes.size(), Prefix + 2 * 128);
  EXPECT_EQ(bytes.substr(Prefix, 128), bytes.substr(Prefix + 128));
}

// Parts encoded apart, each with its own scratch, and put end to end are the
// bytes one append writes: what lets a buffer be encoded on several threads.
TEST(EncodedRecords, PartsEndToEndAreTheAppendedBytesInEveryForm) {
  SpectrumCollection records;
  // Record i gets 40 * i extra peaks, from none to 240, so the two parts differ in size and the
  // scratch must cope with records that grow.
  for (int i = 0; i < 7; ++i) {
    Spectrum s = fullRecord();
    s.firstScan = 100 + i;
    for (int p = 0; p < 40 * i; ++p) s.peaks.push_back({400.0 + p * 0.37, static_cast<float>(p * i)});
    records.addSpectrum(s);
  }
  const SpectrumForm forms[] = {{true, false, 0, 5, 2, 3}, {false, false, 1}, {false, true, 2}};
  for (const SpectrumForm& form : forms) {
    SCOPED_TRACE(form.text ? "text" : form.compressed ? "compressed" : "binary");
    // A new folder for each form, because append adds to whatever "whole" already holds.
    ScratchFolder folder;
    SpectrumFileWriter writer;
    // The file does not exist yet, so append creates it with records only. With no prefix in it,
    // the whole file can be compared with the encoded parts.
    writer.append(folder.file("whole"), form, records);
    std::vector<char> bytes(3, 'x');  // encoding adds to what is there
    PeakScratch first;
    PeakScratch second;
    SpectrumFileWriter::encodeRecords(form, records.spectra().first(3), bytes, first);
    SpectrumFileWriter::encodeRecords(form, records.spectra().subspan(3), bytes, second);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "xxx" + readFile(folder.file("whole")));
  }
}

}  // namespace
}  // namespace quillon
