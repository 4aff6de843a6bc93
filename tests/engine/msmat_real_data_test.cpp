// The MSMAT file on real acquisition files: every row recomputed on its own from
// the reader's peak arrays, and the program's command line producing the same file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>

#include "engine/msmat_sink.h"
#include "msmat_test_support.h"
#include "program_command.h"
#include "raw/raw_file_reader.h"
#include "raw/scan_kind.h"

namespace quillon {
namespace {

using namespace msmat_test;

const std::string DataDir = QUILLON_TEST_DATA;

// An MSMAT file taken apart: its four fields and its rows.
struct MsmatFile {
  std::map<std::string, std::string> fields;
  std::string body;

  // Copies the bytes into floats in the machine's own byte order. Up to three bytes left over at
  // the end are ignored.
  static std::vector<float> floats(const std::string& bytes) {
    std::vector<float> out(bytes.size() / 4);
    std::memcpy(out.data(), bytes.data(), out.size() * 4);
    return out;
  }
  // A missing field makes at() throw, which fails the test instead of passing as an empty array.
  std::vector<float> mzs() const { return floats(fields.at("mzs")); }
  std::vector<float> rts() const { return floats(fields.at("rts")); }
};

// Each field is written as key:length,bytes and a newline. The length has to lead the way, since
// the bytes of a float may themselves look like a comma or a newline.
MsmatFile parseMsmat(const std::string& file) {
  MsmatFile out;
  const std::string start = "_MSMAT_V1_\n", end = "_END_MSMAT_HEADER_\n";
  EXPECT_EQ(file.compare(0, start.size(), start), 0);
  std::size_t at = start.size();
  while (at < file.size() && file.compare(at, end.size(), end) != 0) {
    const auto colon = file.find(':', at), comma = file.find(',', colon);
    const std::string key = file.substr(at, colon - at);
    const auto n = std::stoul(file.substr(colon + 1, comma - colon - 1));
    out.fields[key] = file.substr(comma + 1, n);
    EXPECT_EQ(file[comma + 1 + n], '\n') << key;
    // Steps over the comma, the n bytes and the newline. For "array_type:5,scans" the comma is at
    // 12, so the next field starts at 12 + 2 + 5 = 19.
    at = comma + 2 + n;
  }
  out.body = file.substr(at + end.size());
  return out;
}

// The two lists run in parallel: rts[i] is the time of rows[i].
struct Expected {
  std::vector<float> rts;
  std::vector<std::vector<float>> rows;
};

// Each MS1 scan of the window, its peaks put into bin floor((m/z - low) / width).
// The widths used are powers of two, so that quotient is exact.
Expected recompute(const std::string& path, double width, double low, double high, double rtMin, double rtMax) {
  // Shares the reader and the scan classification with the program but not its binning, which is
  // what the test checks.
  auto reader = makeRawFileReader();
  reader->openFile(path);
  // A bin that does not fit whole is cut off; 300 to 1500 at 0.25 gives 4800 bins.
  const auto bins = static_cast<std::size_t>((high - low) / width);
  Expected out;
  PeakArray peaks;
  for (int s = 1; s <= reader->scanCount(); ++s) {
    const double rt = reader->retentionTime(s);
    if (rt < rtMin) continue;
    // The window includes its start and excludes its end. Leaving the loop here relies on
    // retention times that do not fall from scan to scan.
    if (rt >= rtMax) break;
    if (classifyScan(*reader, s, {}).kind != ScanKind::Ms1) continue;
    out.rts.push_back(static_cast<float>(rt));
    std::vector<float> row(bins, 0.0f);
    reader->peakList(s, peaks);
    for (const PeakPoint& p : peaks) {
      // The upper end has to be left out: at 1500 the quotient would be 4800, one past the last
      // bin.
      if (p.mz < low || p.mz >= high) continue;
      // Peaks in the same bin add up. Each is turned into a float before it is added, because the
      // sums are later compared for exact equality.
      row[static_cast<std::size_t>(std::floor((p.mz - low) / width))] += static_cast<float>(p.intensity);
    }
    out.rows.push_back(std::move(row));
  }
  reader->closeFile();
  return out;
}

// binSizeText is what the settings receive and width is the same value as a number, so "1/8" goes
// with 0.125.
struct RealCase {
  const char* file;
  const char* binSizeText;
  double width, low, high, rtMin, rtMax;
};

// GoogleTest finds this by its name and argument type and uses it to show the case in messages
// instead of the struct's raw bytes.
void PrintTo(const RealCase& c, std::ostream* os) { *os << c.file << " at " << c.binSizeText; }

class MsmatRealData : public testing::TestWithParam<RealCase> {};

// Converts a file with the matrix as its one output, takes the result apart and compares times,
// m/z values and rows with the independent calculation.
TEST_P(MsmatRealData, EveryRowMatchesItsScanBinnedOnItsOwn) {
  const RealCase& c = GetParam();
  ScratchFolder dir;
  ConversionSettings settings;
  settings.outputMsmat = 1;
  settings.binSizeText = c.binSizeText;
  settings.mzMin = c.low;
  settings.mzMax = c.high;
  settings.rtMin = c.rtMin;
  settings.rtMax = c.rtMax;
  settings.outputDirectory = dir.path();
  settings.rawFiles = {DataDir + "/" + c.file};
  RecordingStatus status;
  const RunOutcome outcome = runOneAtATime(settings, status);
  ASSERT_EQ(outcome.files.size(), 1u);
  const FileOutcome& result = outcome.files[0];
  // Cuts the last extension only, so small.zlib.mzML gives small.zlib.
  const std::string base = std::string(c.file).substr(0, std::string(c.file).rfind('.'));
  const std::string name = dir.file(base.substr(base.rfind('/') + 1) + ".msmat");

  const Expected expected = recompute(DataDir + "/" + c.file, c.width, c.low, c.high, c.rtMin, c.rtMax);
  // An empty result would make the comparison meaningless, and front() below needs at least one
  // row.
  ASSERT_FALSE(expected.rows.empty());
  ASSERT_EQ(result.end, FileEnd::Converted) << result.error;
  ASSERT_EQ(result.msmatRows, static_cast<long>(expected.rows.size()));
  const std::string bytes = readFile(name);
  const MsmatFile file = parseMsmat(bytes);
  const std::size_t bins = expected.rows.front().size();
  EXPECT_EQ(file.fields.at("array_type"), "scans");
  // The length is given because the text starts with zero bytes, which would otherwise end it at
  // once. The field holds the same four bytes for every width in the list of cases.
  EXPECT_EQ(file.fields.at("bin_size"), std::string("\x00\x00\x80\xBF", 4));
  EXPECT_EQ(file.fields.size(), 4u);
  EXPECT_EQ(file.rts(), expected.rts);
  ASSERT_EQ(file.mzs().size(), bins);
  // Each value is the lower edge of its bin: from 300 at 0.25, bin 1 stands at 300.25. It is
  // worked out from k and not by repeated adding, so no rounding error builds up.
  for (std::size_t k = 0; k < bins; ++k) ASSERT_EQ(file.mzs()[k], static_cast<float>(c.low + c.width * k)) << k;
  ASSERT_EQ(file.body.size(), 4 * bins * expected.rows.size());
  const std::size_t mzBytes = 4 * bins, rtBytes = 4 * expected.rts.size();
  // Adds up the start marker (11), the array_type line (19), the two arrays, the bin_size line
  // (16) and the end marker (19). The 6 for each array is its key with colon, the comma and the
  // newline.
  const std::size_t headerBytes = 11 + 19 + (6 + std::to_string(mzBytes).size() + mzBytes) +
                                  (6 + std::to_string(rtBytes).size() + rtBytes) + 16 + 19;
  // Together with the parsed fields this shows that there is nothing else in the file, not even a
  // byte between header and rows.
  EXPECT_EQ(bytes.size(), headerBytes + 4 * bins * expected.rows.size());
  for (std::size_t r = 0; r < expected.rows.size(); ++r) {
    // Rows follow one another without separators, so row r starts at byte r * bins * 4.
    const std::vector<float> row = MsmatFile::floats(file.body.substr(r * bins * 4, bins * 4));
    ASSERT_EQ(row, expected.rows[r]) << "row " << r;
  }
}

// The cases vary one thing after another: bin width, m/z range, a width written as a fraction, and
// a retention time window that covers part of a file.
INSTANTIATE_TEST_SUITE_P(Files, MsmatRealData,
                         testing::Values(RealCase{"small.mzML", "1.0", 1.0, 0.0, 2000.0, 0.0, 1000.0},
                                         RealCase{"small.mzML", "0.25", 0.25, 300.0, 1500.0, 0.0, 1000.0},
                                         RealCase{"small.zlib.mzXML", "1/8", 0.125, 400.0, 1200.0, 0.0, 1000.0},
                                         RealCase{"small.zlib.mzML", "1", 1.0, 0.0, 2000.0, 0.1, 0.25}));

// ---- The program itself.

int runQuillon(const std::string& arguments) {
  // What the program prints is thrown away and the tests look at its status alone. The shell
  // splits the arguments at blanks, so the paths given must not contain any.
  const std::string command = test_support::programCommand() + " " + arguments + " > /dev/null 2>&1";
  return std::system(command.c_str());
}

class MsmatCommandLine : public testing::Test {
 protected:
  void SetUp() override {
    // Skips the tests where the program has not been built, instead of failing them.
    if (!std::filesystem::exists(QUILLON_BINARY)) GTEST_SKIP() << "quillon not built";
  }
  ScratchFolder dir;
};

TEST_F(MsmatCommandLine, WritesTheSameMatrixAsTheBranch) {
  const std::string out = dir.file("msmat");
  std::filesystem::create_directories(out);
  // Neither width nor range is given, so this also checks the defaults: a width of 1.0 from 0 to
  // 2000 makes 2000 bins, or 8000 bytes a row.
  ASSERT_EQ(runQuillon(DataDir + "/small.mzML -msmat -path " + out), 0);
  const std::string bytes = readFile(out + "/small.msmat");
  const MsmatFile file = parseMsmat(bytes);
  const Expected expected = recompute(DataDir + "/small.mzML", 1.0, 0.0, 2000.0, 0.0, 1000.0);
  EXPECT_EQ(file.rts(), expected.rts);
  EXPECT_EQ(file.mzs().size(), 2000u);
  ASSERT_EQ(file.body.size(), 4 * 2000 * expected.rows.size());
  for (std::size_t r = 0; r < expected.rows.size(); ++r) {
    ASSERT_EQ(MsmatFile::floats(file.body.substr(r * 8000, 8000)), expected.rows[r]) << "row " << r;
  }
  // Nothing but the matrix was asked for.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out), std::filesystem::directory_iterator()), 1);
}

TEST_F(MsmatCommandLine, BinSizeOptionSetsTheWidth) {
  ASSERT_EQ(runQuillon(DataDir + "/small.mzML -msmat -bin_size 0.5 -path " + dir.path()), 0);
  // Half the default width doubles the bins: 2000 / 0.5 = 4000.
  EXPECT_EQ(parseMsmat(readFile(dir.file("small.msmat"))).mzs().size(), 4000u);
}

// Asking for the matrix as well must not change a byte of the MS1 and MS2 files.
TEST_F(MsmatCommandLine, SpectrumFilesAreTheSameWithOrWithoutTheMatrix) {
  const std::string with = dir.file("with"), without = dir.file("without");
  std::filesystem::create_directories(with);
  std::filesystem::create_directories(without);
  ASSERT_EQ(runQuillon(DataDir + "/small.mzML -ms1 -ms2 -msmat -path " + with), 0);
  ASSERT_EQ(runQuillon(DataDir + "/small.mzML -ms1 -ms2 -path " + without), 0);
  EXPECT_TRUE(std::filesystem::exists(with + "/small.msmat"));
  for (const char* name : {"small.ms1", "small.ms2"}) {
    const std::string a = readFile(with + "/" + name), b = readFile(without + "/" + name);
    // Two empty files would also compare as equal.
    EXPECT_FALSE(a.empty()) << name;
    // EXPECT_TRUE instead of EXPECT_EQ, so that a difference does not print both files in full.
    EXPECT_TRUE(a == b) << name << " differs";
  }
}

TEST_F(MsmatCommandLine, RefusedBinSizeLeavesNoFileAndFails) {
  // Three bins of 0.3 leave 0.1 of a unit uncovered, so the width is refused and the program has
  // to report failure in its exit status.
  EXPECT_NE(runQuillon(DataDir + "/small.mzML -msmat -bin_size 0.3 -path " + dir.path()), 0);
  EXPECT_FALSE(std::filesystem::exists(dir.file("small.msmat")));
}

}  // namespace
}  // namespace quillon
