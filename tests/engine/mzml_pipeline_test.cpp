// The mzML pass with its spectra encoded on several threads: spectra of very
// uneven sizes come out in input order with the right parents, the input's
// SHA-1 (computed meanwhile) and an index and checksum that verify; a stop
// mid-way leaves no mzML and the earlier file of that name as it was. It is
// written in the one walk that feeds every output: each scan is read once,
// whatever the windows and the averaging of the spectrum files.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "msmat_test_support.h"
#include "mzml_test_support.h"
#include "scripted_run.h"

namespace quillon::engine_test {
namespace {

constexpr int Scans = 240;

// Every 12th scan an MS1 of 20000 peaks, the others MS2 of 0 to 150: some are
// encoded on the reading thread, the large ones take far longer than the rest.
int peaksOf(int scan) { return scan % 12 == 1 ? 20000 : scan * 37 % 151; }

struct MzmlRun : RunFixture {
  ScratchFolder out, in;
  std::string input;
  std::string inputBytes;

  // `inputMegabytes`: the file on disk whose SHA-1 the document names; a large
  // one is still being hashed when the first spectra are written.
  explicit MzmlRun(int inputMegabytes) : RunFixture("") {
    input = in.file("run.raw");
    inputBytes.resize(static_cast<std::size_t>(inputMegabytes) << 20);
    for (std::size_t i = 0; i < inputBytes.size(); ++i) inputBytes[i] = static_cast<char>(i * 2654435761u >> 13);
    std::ofstream(input, std::ios::binary) << inputBytes;
    std::vector<Scan>& scans = reader.files[input];
    for (int scan = 1; scan <= Scans; ++scan) {
      Scan s = scan % 12 == 1 ? ms1Scan(0.01 * scan) : ms2Scan(0.01 * scan, 400.0 + scan);
      s.peaks = ladder(peaksOf(scan), 100.0 + scan);
      scans.push_back(s);
    }
    settings.outputDirectory = out.path();
    settings.rawFiles = {input};
    settings.outputMzml = 1;
  }
};

// The attribute `name` of the element at `at`.
std::string attribute(const std::string& text, std::size_t at, const std::string& name) {
  const std::size_t start = text.find(name + "=\"", at) + name.size() + 2;
  return text.substr(start, text.find('"', start) - start);
}

TEST(MzmlPipeline, SpectraOfUnevenSizesComeOutInInputOrder) {
  for (const int megabytes : {0, 64}) {
    SCOPED_TRACE(std::to_string(megabytes) + " MB input");
    MzmlRun f(megabytes);
    const RunOutcome outcome = f.run();
    ASSERT_EQ(outcome.files.size(), 1u);
    ASSERT_TRUE(outcome.files[0].converted) << outcome.files[0].error;
    const std::string text = msmat_test::readFile(f.out.file("run.mzML"));
    mzml_test::expectIndexAndChecksum(text);
    EXPECT_NE(text.find("name=\"SHA-1\" value=\"" + mzml_test::sha1Hex(f.inputBytes) + "\""), std::string::npos);
    std::size_t at = 0;
    std::string lastMs1;
    for (int scan = 1; scan <= Scans; ++scan) {
      SCOPED_TRACE("scan " + std::to_string(scan));
      at = text.find("<spectrum ", at + 1);
      ASSERT_NE(at, std::string::npos);
      ASSERT_EQ(attribute(text, at, "index"), std::to_string(scan - 1));
      ASSERT_EQ(attribute(text, at, "defaultArrayLength"), std::to_string(peaksOf(scan)));
      const std::string id = attribute(text, at, "id");
      const std::size_t end = text.find("</spectrum>", at);
      const std::size_t ref = text.find("spectrumRef=\"", at);
      if (scan % 12 == 1) {
        lastMs1 = id;
        EXPECT_TRUE(ref > end);
      } else {
        ASSERT_LT(ref, end);
        EXPECT_EQ(attribute(text, ref, "spectrumRef"), lastMs1);
      }
    }
    EXPECT_EQ(text.find("<spectrum ", at + 1), std::string::npos);
  }
}

// Every spectrum's peak count in the document, in list order.
std::vector<std::string> arrayLengths(const std::string& text) {
  std::vector<std::string> lengths;
  for (std::size_t at = text.find("<spectrum "); at != std::string::npos; at = text.find("<spectrum ", at + 1))
    lengths.push_back(attribute(text, at, "defaultArrayLength"));
  return lengths;
}

TEST(MzmlPipeline, OneWalkReadsEachScanOnceForEveryOutput) {
  struct Case {
    const char* name;
    double rtMin, rtMax;
    bool average;
  };
  for (const Case& c : {Case{"all outputs", 0.0, 1000.0, false}, Case{"a retention window", 0.6, 1.8, false},
                        Case{"averaged MS1", 0.0, 1000.0, true}}) {
    SCOPED_TRACE(c.name);
    MzmlRun f(0);
    f.settings.outputMs1 = f.settings.outputMs2 = f.settings.outputMgf = 1;
    f.settings.ms2MinPeaks = 0;
    f.settings.rtMin = c.rtMin;
    f.settings.rtMax = c.rtMax;
    f.settings.averageScans = c.average ? 1 : 0;
    f.settings.averageWidth = 3;
    const RunOutcome outcome = f.run();
    ASSERT_EQ(outcome.files.size(), 1u);
    ASSERT_TRUE(outcome.files[0].converted) << outcome.files[0].error;
    std::vector<int> reads = f.reader.peakCalls;
    std::sort(reads.begin(), reads.end());
    std::vector<int> every(Scans);
    for (int scan = 1; scan <= Scans; ++scan) every[scan - 1] = scan;
    EXPECT_EQ(reads, every);  // the averaging reads its own, through averagedPeakList
    // The mzML holds every scan with its own peaks; the spectrum files what the window keeps.
    const std::vector<std::string> lengths = arrayLengths(msmat_test::readFile(f.out.file("run.mzML")));
    ASSERT_EQ(lengths.size(), static_cast<std::size_t>(Scans));
    for (int scan = 1; scan <= Scans; ++scan) EXPECT_EQ(lengths[scan - 1], std::to_string(peaksOf(scan)));
    const ScanLedger& ledger = outcome.files[0].ledger;
    EXPECT_EQ(ledger.besides[OutMzml], Scans);
    EXPECT_EQ(ledger.read, Scans);
    int inside = 0;
    for (int scan = 1; scan <= Scans; ++scan) inside += c.rtMin <= 0.01 * scan && 0.01 * scan < c.rtMax;
    EXPECT_EQ(ledger.outsideRetention, Scans - inside);
    EXPECT_EQ(static_cast<int>(textScans(f.out.file("run.ms2")).size() + textScans(f.out.file("run.ms1")).size()),
              inside);
  }
}

TEST(MzmlPipeline, PeaksLeftOutAreCountedOnceWithEveryOutput) {
  ScratchFolder out;
  ConversionSettings s;
  s.outputDirectory = out.path();
  s.outputMs2 = s.outputMgf = s.outputMzml = 1;
  s.rawFiles = {std::string(QUILLON_TEST_DATA) + "/quirks/non_finite.mzML"};
  RecordingStatus status;
  const RunOutcome outcome = runOneAtATime(s, status);
  ASSERT_EQ(outcome.files.size(), 1u);
  ASSERT_TRUE(outcome.files[0].converted) << outcome.files[0].error;
  EXPECT_EQ(outcome.files[0].notices,
            std::vector<std::string>{s.rawFiles[0] + ": 3 peaks with a non-finite m/z or intensity dropped"});
}

// The input's checksum comes from the bytes read to convert it: those of the
// file given, also when it is packed (the copy unpacked from it is not the input).
TEST(MzmlPipeline, TheSourceChecksumIsThatOfTheFileGiven) {
  ScratchFolder out, in;
  const std::string plain = std::string(QUILLON_TEST_DATA) + "/small.mzML";
  const std::string packed = in.file("small.mzML.gz");
  {
    const std::string content = msmat_test::readFile(plain);
    gzFile file = gzopen(packed.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(gzwrite(file, content.data(), static_cast<unsigned>(content.size())), static_cast<int>(content.size()));
    ASSERT_EQ(gzclose(file), Z_OK);
  }
  for (const std::string& input : {plain, std::string(QUILLON_TEST_DATA) + "/small.RAW", packed}) {
    SCOPED_TRACE(input);
    ConversionSettings s;
    s.outputDirectory = out.path();
    s.outputMzml = 1;
    s.rawFiles = {input};
    RecordingStatus status;
    const RunOutcome outcome = runOneAtATime(s, status);
    ASSERT_EQ(outcome.files.size(), 1u);
    ASSERT_TRUE(outcome.files[0].converted) << outcome.files[0].error;
    const std::string text = msmat_test::readFile(out.file("small.mzML"));
    EXPECT_NE(text.find("name=\"SHA-1\" value=\"" + mzml_test::sha1Hex(msmat_test::readFile(input)) + "\""),
              std::string::npos);
    mzml_test::expectIndexAndChecksum(text);
  }
}

TEST(MzmlPipeline, AStopMidWayLeavesNoMzmlAndTheEarlierFile) {
  MzmlRun f(64);
  std::ofstream(f.out.file("run.mzML")) << "earlier";
  f.reader.onPeakList = [&f](const std::string&, int scan) {
    if (scan == Scans / 2) f.status.requestStop();
  };
  const RunOutcome outcome = f.run();
  ASSERT_EQ(outcome.files.size(), 1u);
  EXPECT_EQ(outcome.files[0].end, FileEnd::Stopped);
  EXPECT_EQ(f.out.names(), std::vector<std::string>{"run.mzML"});
  EXPECT_EQ(msmat_test::readFile(f.out.file("run.mzML")), "earlier");
  EXPECT_LE(f.reader.peakCalls.size(), static_cast<std::size_t>(Scans / 2 + 1));
}

}  // namespace
}  // namespace quillon::engine_test
