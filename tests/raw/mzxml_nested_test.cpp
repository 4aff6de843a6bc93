// A hand-written mzXML 2.1 file: nested scans, 32- and 64-bit uncompressed
// peaks, a gap in the scan numbers, attributes instead of filter lines.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "raw/raw_file_reader.h"
#include "raw/scan_kind.h"

namespace quillon {
namespace {

// Encodes three bytes as four characters and pads a short last group with "=". The single byte 77
// becomes 0x4D0000, whose top two six-bit groups are 19 and 16, giving "TQ==".
std::string base64(const std::vector<std::uint8_t>& bytes) {
  const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t v = bytes[i] << 16;
    if (i + 1 < bytes.size()) v |= bytes[i + 1] << 8;
    if (i + 2 < bytes.size()) v |= bytes[i + 2];
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? alphabet[(v >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? alphabet[v & 63] : '=';
  }
  return out;
}

// Takes m/z and intensity in turn and encodes them as big-endian floats of type T, the order that
// byteOrder="network" names. Shifting the bit pattern as an integer gives the high byte first
// whatever the host's own order: 100.0f is 0x42C80000 and is stored as 42 C8 00 00.
template <typename T>
std::string networkPeaks(const std::vector<double>& values) {
  std::vector<std::uint8_t> bytes;
  for (double value : values) {
    auto bits = std::bit_cast<std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>(static_cast<T>(value));
    // Starts at 24 for a float and 56 for a double. The shift has to be signed, since the loop
    // ends when it drops to -8.
    for (int shift = static_cast<int>(sizeof(T)) * 8 - 8; shift >= 0; shift -= 8)
      bytes.push_back(static_cast<std::uint8_t>(bits >> shift));
  }
  return base64(bytes);
}

// Writes the file afresh for each test into a folder named after the process, so test processes
// running at once do not share it.
class NestedMzxml : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() / ("quillon_mzxml_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    path_ = (folder_ / "nested.mzXML").string();
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a test opens it.
    std::ofstream(path_) << R"(<?xml version="1.0" encoding="ISO-8859-1"?>
<mzXML xmlns="http://sashimi.sourceforge.net/schema_revision/mzXML_2.1">
 <msRun scanCount="3">
  <scan num="1" msLevel="1" peaksCount="2" polarity="+" retentionTime="PT60S" lowMz="100" highMz="200" centroided="1">
   <peaks precision="32" byteOrder="network" pairOrder="m/z-int">)" +
                             networkPeaks<float>({100.0, 10.0, 200.0, 20.0}) + R"(</peaks>
   <scan num="2" msLevel="2" peaksCount="1" retentionTime="PT61.5S" centroided="1">
    <precursorMz precursorIntensity="5" precursorCharge="3" activationMethod="HCD">150.25</precursorMz>
    <peaks precision="64" byteOrder="network" pairOrder="m/z-int">)" +
                             networkPeaks<double>({123.456789012345, 7.5}) + R"(</peaks>
   </scan>
  </scan>
  <scan num="4" msLevel="1" peaksCount="0" retentionTime="PT2M" scanType="Zoom">
   <peaks precision="32" byteOrder="network" pairOrder="m/z-int"></peaks>
  </scan>
 </msRun>
</mzXML>
)";
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::filesystem::path folder_;
  std::string path_;
};

TEST_F(NestedMzxml, ReadsEveryScanOnItsOwn) {
  auto reader = makeRawFileReader();
  reader->openFile(path_);
  // The highest scan number counts, not the three scans that the file declares; number 3 is a gap
  // that reads as an empty scan.
  ASSERT_EQ(reader->scanCount(), 4);
  EXPECT_EQ(reader->scanFilter(1), "+ c Full ms [100.00-200.00]");
  // Scan 2 gives no polarity, m/z range or collision energy, and the composed line leaves those
  // parts out without borrowing them from the enclosing scan 1.
  EXPECT_EQ(reader->scanFilter(2), "c Full ms2 150.25@hcd");
  EXPECT_EQ(reader->scanFilter(3), "");
  EXPECT_EQ(reader->scanFilter(4), "Z ms");
  EXPECT_DOUBLE_EQ(reader->retentionTime(1), 1.0);
  EXPECT_DOUBLE_EQ(reader->retentionTime(3), 61.5 / 60);  // the gap takes the time before it
  EXPECT_DOUBLE_EQ(reader->retentionTime(4), 2.0);
  EXPECT_EQ(reader->trailerValue(2, "Charge State:"), 3.0);
  EXPECT_EQ(reader->trailerValue(1, "Charge State:"), 0.0);
  PeakArray peaks;
  reader->peakList(1, peaks);
  // Two peaks, not three: the nested scan's peaks must not be added to those of its parent.
  ASSERT_EQ(peaks.size(), 2u);
  EXPECT_EQ(peaks[1].mz, 200.0);
  EXPECT_EQ(peaks[1].intensity, 20.0);
  reader->peakList(2, peaks);
  ASSERT_EQ(peaks.size(), 1u);
  // An exact match needs the 64-bit path, as a 32-bit float keeps only about seven digits of this
  // value.
  EXPECT_EQ(peaks[0].mz, 123.456789012345);
  reader->peakList(4, peaks);
  EXPECT_TRUE(peaks.empty());
  ScanHeader header = reader->scanHeader(1);  // no attributes: computed from the peaks
  // 10 + 20 = 30, and the larger of the two peaks is the one at m/z 200.
  EXPECT_EQ(header.totalIonCurrent, 30.0);
  EXPECT_EQ(header.basePeakMz, 200.0);
  EXPECT_EQ(header.basePeakIntensity, 20.0);
  EXPECT_EQ(reader->upperMassLimit(), 200.0);
  ScanFilterSettings none;
  EXPECT_EQ(classifyScan(*reader, 1, none).kind, ScanKind::Ms1);
  ScanInfo ms2 = classifyScan(*reader, 2, none);
  EXPECT_EQ(ms2.kind, ScanKind::Ms2);
  EXPECT_EQ(ms2.precursorMz, 150.25);
  EXPECT_EQ(ms2.charge, 3);
  EXPECT_EQ(classifyScan(*reader, 4, none).kind, ScanKind::Zs);
}

}  // namespace
}  // namespace quillon
