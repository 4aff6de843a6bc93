// The MSMAT file of a run against a scripted reader: file bytes, blocks of rows,
// messages, refusals and stops, its rows made in the walk over the scans.
#include "engine/msmat_sink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "msmat_test_support.h"
#include "spectra/spectrum_file_writer.h"

namespace quillon {
namespace {

using namespace msmat_test;

// Takes ints because a value such as 0xBF does not fit a signed char in a braced list. Zero bytes
// are kept, as each value is appended by itself.
std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += static_cast<char>(v);
  return out;
}

std::string floatBytes(std::initializer_list<float> values) {
  std::string out;
  for (float v : values) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    // Writes the lowest byte first whatever the machine's own order, so the expected text fixes
    // the byte order of the file.
    for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((bits >> shift) & 0xFF);
  }
  return out;
}

// A fixture with a window of 400 to 402 and a width of 0.5, which makes four bins and rows of 16
// bytes.
class MsmatExport : public testing::Test {
 protected:
  MsmatExport() {
    // Some tests look at where a message falls among the progress events, so these have to be
    // recorded too.
    status.recordProgress = true;
    settings.outputMsmat = 1;
    settings.mzMin = 400.0;
    settings.mzMax = 402.0;
    settings.binSizeText = "0.5";
  }

  // The file's conversion with the MSMAT file its only output.
  FileOutcome run() {
    settings.outputDirectory = dir.path();
    settings.rawFiles = {"run7.raw"};
    // The reader is only lent to the run, so a test can still look at the calls it received
    // afterwards.
    const RunOutcome outcome = engine_test::runOneAtATime(settings, status, engine_test::borrowing(reader));
    stdoutText = status.said.take();
    EXPECT_EQ(outcome.files.size(), 1u);
    // Returns an empty outcome if the run gave none, so that the test reports the failed count
    // instead of reading past the end.
    return outcome.files.empty() ? FileOutcome() : outcome.files[0];
  }
  std::string fileName() const { return dir.file("run7.msmat"); }
  bool fileExists() const { return std::filesystem::exists(fileName()); }

  // n MS1 scans, each with one peak whose intensity is its row number + 1, in bin row % 4.
  void addNumberedMs1Scans(int n) {
    for (int r = 0; r < n; ++r) {
      // Row 5, for example, has its peak at 400.6 with intensity 6, which falls into bin 1. Both
      // the place and the value tell which row it is, so a swapped or lost row is noticed.
      reader.script().push_back({0.01 * r, Ms1Filter, {{400.1 + 0.5 * (r % 4), r + 1.0}}, {}, {}});
    }
  }

  ScratchFolder dir;
  ConversionSettings settings;
  MsmatReader reader;
  RecordingStatus status;
  std::string stdoutText;
};

// The peaks try out the edges: 401.9 falls into the last bin, 402.0 is already outside, 399.0 lies
// below the window, and 401.0 sits on the lower edge of bin 2. The MS2 scan between them adds no
// row.
TEST_F(MsmatExport, TwoScansGiveThe136ByteFile) {
  reader.script() = {
      {1.5, Ms1Filter, {{400.2, 1.0}, {400.7, 2.0}, {401.9, 4.0}, {402.0, 8.0}}, {}, {}},
      {1.7, Ms2Filter, {{400.2, 100.0}}, {}, {}},
      {2.0, Ms1Filter, {{399.0, 5.0}, {401.0, 3.0}}, {}, {}},
  };
  const FileOutcome r = run();
  EXPECT_EQ(r.end, FileEnd::Converted);
  EXPECT_EQ(r.msmatRows, 2);
  const std::string expected =
      "_MSMAT_V1_\narray_type:5,scans\nmzs:16," + floatBytes({400.0f, 400.5f, 401.0f, 401.5f}) + "\nrts:8," +
      floatBytes({1.5f, 2.0f}) + "\nbin_size:4," + bytes({0x00, 0x00, 0x80, 0xBF}) + "\n_END_MSMAT_HEADER_\n" +
      floatBytes({1.0f, 2.0f, 0.0f, 4.0f}) + floatBytes({0.0f, 0.0f, 3.0f, 0.0f});
  // The parts are 11 + 19 + 24 + 15 + 16 + 19 bytes of header and two rows of 16 bytes each.
  ASSERT_EQ(expected.size(), 136u);
  EXPECT_EQ(readFile(fileName()), expected);
  EXPECT_EQ(r.binSize, 0.5);
  EXPECT_EQ(shownTexts(status), (std::vector<std::string>{"binSize 0.50000", "message bin_size changed to 0.50000",
                                                          "message Parsing RAW file for scan info",
                                                          "message Writing MSMAT Header"}));
  EXPECT_EQ(reader.peakCalls, (std::vector<int>{1, 3}));  // the MS2 scan's are not asked for
  // Two rows by four bins, known before the first row is filled.
  EXPECT_EQ(stdoutText, "allocated matrix:2,4\nmatrix size:2\n");
}

TEST_F(MsmatExport, RowsComeInBlocksOfAHundred) {
  addNumberedMs1Scans(250);
  const FileOutcome r = run();
  EXPECT_EQ(r.msmatRows, 250);
  const std::string buffer = "message run7   Writing MSMAT Buffer";
  // The message comes when a further row finds the block full, so the 50 rows after the second
  // block bring no third one.
  EXPECT_EQ(status.count(buffer), 2);
  // The message comes while row 100 (and 200) is being made: scan 101's, after its progress.
  for (int block : {100, 200}) {
    const auto progress = std::find(status.events.begin(), status.events.end(),
                                    "progress " + std::to_string(block + 1) + "/250 run7");
    ASSERT_NE(progress, status.events.end());
    // Has to be the very next event after the progress of that scan.
    EXPECT_EQ(*(progress + 1), buffer);
  }
  const std::string file = readFile(fileName());
  constexpr std::size_t rowBytes = 4 * 4;
  // Worked out from the end of the file, then confirmed by the end marker that has to stand right
  // before the first row.
  const std::size_t headerBytes = file.size() - 250 * rowBytes;
  ASSERT_EQ(file.substr(headerBytes - 19, 19), "_END_MSMAT_HEADER_\n");
  for (int row = 0; row < 250; ++row) {
    std::vector<float> values(4);
    std::memcpy(values.data(), file.data() + headerBytes + static_cast<std::size_t>(row) * rowBytes, rowBytes);
    std::vector<float> expected(4, 0.0f);
    expected[static_cast<std::size_t>(row % 4)] = static_cast<float>(row + 1);
    ASSERT_EQ(values, expected) << "row " << row;
  }
}

// The block is full after row 100, but the message needs a 101st row.
TEST_F(MsmatExport, ExactlyAHundredRowsNeedNoBufferMessage) {
  addNumberedMs1Scans(100);
  EXPECT_EQ(run().msmatRows, 100);
  EXPECT_EQ(status.count("message run7   Writing MSMAT Buffer"), 0);
  // Behind the 19 bytes of the marker there are 100 rows of 16 bytes.
  EXPECT_EQ(std::filesystem::file_size(fileName()), readFile(fileName()).find("_END_MSMAT_HEADER_\n") + 19 + 1600);
}

TEST_F(MsmatExport, RetentionTimeWindowChoosesTheRows) {
  addNumberedMs1Scans(10);  // retention times 0.00 .. 0.09
  settings.rtMin = 0.025;
  settings.rtMax = 0.065;
  // The times 0.03 to 0.06 lie inside the window. They belong to scans 4 to 7, as scan 1 has time
  // 0.00.
  EXPECT_EQ(run().msmatRows, 4);
  EXPECT_EQ(reader.peakCalls, (std::vector<int>{4, 5, 6, 7}));
  // The survey and the walk look at every scan's time: one beyond the window
  // says nothing of the next (and a generic reader's record of each of the
  // four inside reads it again).
  EXPECT_EQ(static_cast<int>(reader.rtCalls.size()), 10 + 10 + 4);
}

// The stop arrives while the survey reads the fifth scan's time. No sixth time is read, no peaks
// are asked for, and the row count of -1 says that there is no matrix.
TEST_F(MsmatExport, StopInTheSurveyLeavesNoFile) {
  addNumberedMs1Scans(20);
  reader.onRetentionTime = [this](const std::string&, int scan) {
    if (scan == 5) status.requestStop();
  };
  const FileOutcome r = run();
  EXPECT_EQ(r.end, FileEnd::Stopped);
  EXPECT_EQ(r.msmatRows, -1);
  EXPECT_FALSE(fileExists());
  EXPECT_TRUE(reader.peakCalls.empty());
  EXPECT_EQ(static_cast<int>(reader.rtCalls.size()), 5);
}

TEST_F(MsmatExport, StopInTheRowsDeletesTheFile) {
  addNumberedMs1Scans(250);
  status.onFileProgress = [this](int position) {
    // By position 150 a full block of rows has already been passed on, so the stop has to undo
    // output and not just skip it.
    if (position == 150) status.requestStop();
  };
  const FileOutcome r = run();
  EXPECT_EQ(r.end, FileEnd::Stopped);
  EXPECT_EQ(r.msmatRows, -1);
  EXPECT_FALSE(fileExists());
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));  // nor its temporary
  EXPECT_LT(reader.peakCalls.size(), 250u);
}

// Here the request comes from within the reading of scan 10, and the run has to notice it before
// it asks for the peaks of scan 11.
TEST_F(MsmatExport, StopInTheRowsWithoutAnEventPump) {
  addNumberedMs1Scans(30);
  reader.onPeakList = [this](int scan) {
    if (scan == 10) status.requestStop();
  };
  EXPECT_EQ(run().end, FileEnd::Stopped);
  EXPECT_FALSE(fileExists());
  EXPECT_EQ(reader.peakCalls.size(), 10u);
}

// The width is checked before any retention time is read. The refused value is still shown and
// returned, so the outcome reports 0.3 and not the earlier width.
TEST_F(MsmatExport, RefusedBinSizeWritesNoFile) {
  addNumberedMs1Scans(3);
  settings.binSizeText = "0.3";
  const FileOutcome r = run();
  EXPECT_EQ(r.end, FileEnd::Failed);
  EXPECT_EQ(r.msmatRows, -1);
  const std::string refusal =
      "Error with bin size: must divide evenly into basis of 1.00000\nremainder of division is 0.1000000000";
  EXPECT_EQ(r.error, refusal);
  EXPECT_EQ(shownTexts(status), (std::vector<std::string>{"message " + refusal, "binSize 0.30000"}));
  EXPECT_EQ(r.binSize, 0.3);
  EXPECT_FALSE(fileExists());
  EXPECT_EQ(static_cast<int>(reader.rtCalls.size()), 0);
}

// A fraction with a zero denominator gives no number to report. The earlier width of 0.25 stays,
// and unlike the refusal of 0.3 no binSize event is shown.
TEST_F(MsmatExport, InvalidFractionKeepsTheBinSize) {
  addNumberedMs1Scans(3);
  settings.binSizeText = "5/0";
  settings.binSize = 0.25;
  const FileOutcome r = run();
  EXPECT_EQ(r.end, FileEnd::Failed);
  EXPECT_EQ(r.error, "invalid bin size");
  EXPECT_EQ(shownTexts(status), (std::vector<std::string>{"message invalid bin size"}));
  EXPECT_EQ(r.binSize, 0.25);
  EXPECT_FALSE(fileExists());
}

TEST_F(MsmatExport, NoBinsOrNoMs1ScanWritesNoFileAndSaysWhy) {
  addNumberedMs1Scans(3);
  // The window is now 0.3 wide, less than one bin of 0.5, which can be told without reading any
  // scan.
  settings.mzMax = 400.3;
  FileOutcome r = run();
  EXPECT_EQ(r.msmatRows, -1);
  EXPECT_FALSE(fileExists());
  EXPECT_EQ(shownTexts(status).back(),
            "message run7   No MSMAT file: no m/z bin of 0.50000 fits between 400.00000 and 400.30000");
  EXPECT_EQ(static_cast<int>(reader.rtCalls.size()), 0);

  settings.mzMax = 402.0;
  // The scans end at 0.02, so the survey finds none in the window. The events of the first run are
  // still in the list, which is why just the last one is compared.
  settings.rtMin = 5.0;
  r = run();
  EXPECT_EQ(r.msmatRows, -1);
  EXPECT_FALSE(fileExists());
  EXPECT_EQ(shownTexts(status).back(), "message run7   No MSMAT file: no MS1 scan in the retention time window");
}

// 2000 / 1e-7 is 20000000000 bins; at four bytes each a single row would need 80 GB. The count
// therefore has to be checked before memory is asked for.
TEST_F(MsmatExport, TooManyBinsFailsWithoutAllocating) {
  addNumberedMs1Scans(1);
  settings.binSizeText = "1e-7";
  settings.mzMin = 0.0;
  settings.mzMax = 2000.0;
  const FileOutcome r = run();
  EXPECT_EQ(r.end, FileEnd::Failed);
  EXPECT_NE(r.error.find("20000000000 m/z bins"), std::string::npos) << r.error;
  EXPECT_FALSE(fileExists());
}

TEST_F(MsmatExport, UnwritableFolderNamesTheFile) {
  addNumberedMs1Scans(2);
  // The folder "missing" is not created, so the sink cannot open its file. The sink is built
  // directly because its constructor has to report this.
  const std::string name = dir.file("missing/run7.msmat");
  try {
    MsmatSink sink(settings, settings.binSize, reader, status, "run7", name);
    FAIL() << "no error";
  } catch (const OutputError& e) {
    // The message has to contain the full path, so the user can see which file could not be
    // written.
    EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
  }
}

TEST_F(MsmatExport, ReaderErrorsReachTheCaller) {
  addNumberedMs1Scans(5);
  reader.onPeakList = [](int scan) {
    // Two rows are already made when this is thrown. The run turns it into a failed outcome that
    // keeps the reader's text, and the partly made file does not stay.
    if (scan == 3) throw ReaderError(ReaderError::BadData, "run7.mzML: scan 3: truncated peaks");
  };
  const FileOutcome r = run();
  EXPECT_EQ(r.end, FileEnd::Failed);
  EXPECT_NE(r.error.find("scan 3: truncated peaks"), std::string::npos) << r.error;
  EXPECT_FALSE(fileExists());
}

}  // namespace
}  // namespace quillon
