// The synthetic Orbitrap run that the large RAW benchmark converts: written to a
// file scan by scan, it reads back as written, scan for scan.
#include "synthetic_orbitrap.h"

#include <gtest/gtest.h>

#include <charconv>
#include <string>
#include <vector>

#include "raw/scan_kind.h"
#include "raw/thermo/thermo_reader.h"
#include "scratch_raw_files.h"

namespace quillon {
namespace {

using test::SynthEvent;
using test::SynthScan;

struct Expected {
  ScanKind kind = ScanKind::Skip;
  std::size_t points = 0;
  std::string filterStart;
  int charge = 0;
  double rt = 0.0;
};

std::string fixed4(double v) {
  char buf[64];
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 4).ptr);
}

// What the reader must give back for a scan: a profile shows its stored bins
// with 4 zeros on either side of each chunk and 4 at the end of the bin range.
Expected expect(const SynthScan& s, const SynthEvent& e) {
  Expected x;
  x.rt = s.rt;
  if (s.packetType == 21) {
    x.kind = ScanKind::Ms1;
    for (const auto& chunk : s.chunks) x.points += chunk.values.size() + 8;
    x.points += 8;
    x.filterStart = "FTMS + p NSI Full ms [350.0000-1800.0000]";
  } else {
    x.kind = ScanKind::Ms2;
    x.points = s.peaks.size();
    x.filterStart =
        "FTMS + c NSI d Full ms2 " + fixed4(e.reactions.at(0).precursorMz) + "@hcd30.00 [110.0000-";
    x.charge = int(s.trailer.at(7));
  }
  return x;
}

class SyntheticOrbitrapRun : public test::ScratchRawFiles {};

TEST_F(SyntheticOrbitrapRun, EveryScanReadsBackWithItsKindPeaksAndTrailer) {
  std::vector<Expected> expected;
  test::SyntheticOrbitrap run(7);
  const std::string path = (dir_ / "orbitrap.raw").string();
  test::writeRawFile(path, test::orbitrapLayout(), [&](const test::SyntheticOrbitrap::Add& add) {
    for (int c = 0; c < 3; ++c)
      run.cycle([&](const SynthScan& s, const SynthEvent& e) {
        expected.push_back(expect(s, e));
        return add(s, e);
      });
  });
  ASSERT_EQ(run.scans(), int(expected.size()));
  ASSERT_GE(expected.size(), 33u);

  thermo::ThermoRawReader reader;
  ASSERT_EQ(reader.openFile(path), 0);
  ASSERT_EQ(reader.scanCount(), int(expected.size()));
  PeakArray peaks;
  for (int scan = 1; scan <= reader.scanCount(); ++scan) {
    SCOPED_TRACE("scan " + std::to_string(scan));
    const Expected& x = expected[std::size_t(scan - 1)];
    const std::string line = reader.scanFilter(scan);
    EXPECT_EQ(line.rfind(x.filterStart, 0), 0u) << line;
    EXPECT_EQ(classifyScan(reader, scan, {}).kind, x.kind);
    EXPECT_EQ(reader.retentionTime(scan), x.rt);
    EXPECT_EQ(reader.trailerValue(scan, "Charge State:"), x.charge);
    EXPECT_GT(reader.trailerValue(scan, "Ion Injection Time (ms):"), 0.0);
    reader.peakList(scan, peaks);
    ASSERT_EQ(peaks.size(), x.points);
    if (x.kind == ScanKind::Ms1) {
      EXPECT_GE(x.points, 10000u);
      EXPECT_LE(x.points, 60000u);
      EXPECT_NEAR(peaks.front().mz, 350.0, 0.01);
      EXPECT_NEAR(peaks.back().mz, 1800.0, 0.5);
    }
    for (std::size_t i = 1; i < peaks.size(); ++i) ASSERT_LE(peaks[i - 1].mz, peaks[i].mz) << i;
  }
  EXPECT_TRUE(reader.takeNotices().empty());
}

}  // namespace
}  // namespace quillon
