// The batch: order of a run, buffering, output names and forms, stops and failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>

#include "engine/output_names.h"
#include "scripted_run.h"

namespace quillon::engine_test {
namespace {

// Scan number and retention time are both i here, which is what lets the tests below use one
// number for either. The readings the tests expect depend on the count starting at 1.
std::vector<Scan> ms1Scans(int count) {
  std::vector<Scan> scans;
  for (int i = 1; i <= count; ++i) scans.push_back(ms1Scan(i));
  return scans;
}

// Both ends are included: range(3, 6) is 3, 4, 5, 6. A last below first gives an empty list.
std::vector<int> range(int first, int last) {
  std::vector<int> out;
  for (int i = first; i <= last; ++i) out.push_back(i);
  return out;
}

// Picks out the names a run uses while a file is still being written. Once a run has ended, the
// tests compare the folder's whole list of names instead, so a leftover temporary fails them.
std::vector<std::string> temporaries(const ScratchFolder& folder) {
  std::vector<std::string> out;
  for (const std::string& name : folder.names()) {
    if (name.find(".quillon-tmp-") != std::string::npos) out.push_back(name);
  }
  return out;
}

// Replaces whatever the file held. The stream is a temporary, so it is flushed and closed before
// the function returns and a run started next finds the full text. Binary mode keeps the bytes as
// given, for the comparison afterwards.
void writeText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// 350 scans make three full blocks of 100, each announced as a buffer, and a rest of 50 that goes
// out with the closing "Writing all buffers". Looking into the folder in the middle of the run
// shows that blocks reach the disk early and under a temporary name.
TEST(ConversionRun, Ms2BufferIsWrittenInBlocksOfHundred) {
  ScratchFolder out;
  RunFixture f(out.path());
  f.settings.outputMs2 = 1;
  f.settings.rawFiles = {"data/run.mzML"};
  for (int i = 1; i <= 350; ++i) f.reader.files["data/run.mzML"].push_back(ms2Scan(i));
  // Full buffers are written on a second thread while the next fills, two at
  // most handed over and not written: when the fourth is begun, the first is
  // on disk whole and the third at most.
  std::vector<int> onDiskAt301;
  // An assertion that fails in here leaves only the callback, not the test. The list then stays
  // empty, and the size check after the run stops the test.
  f.status.onFileProgress = [&](int position) {
    if (position != 301) return;
    const std::vector<std::string> temps = temporaries(out);
    ASSERT_EQ(temps.size(), 1u);
    EXPECT_TRUE(temps[0].starts_with(".run.ms2.quillon-tmp-") && temps[0].ends_with(".ms2")) << temps[0];
    onDiskAt301 = textScans(out.file(temps[0]));
  };
  const RunOutcome outcome = f.run();

  ASSERT_GE(onDiskAt301.size(), 100u);
  ASSERT_LE(onDiskAt301.size(), 300u);
  // How many scans the second thread has written by position 301 varies from run to run, so the
  // expected list is built from the count found. What must hold is that they are the first ones,
  // without a gap or a change of order.
  EXPECT_EQ(onDiskAt301, range(1, static_cast<int>(onDiskAt301.size())));
  EXPECT_EQ(textScans(out.file("run.ms2")), range(1, 350));
  EXPECT_EQ(f.status.count("message run   Writing MS2 Buffer"), 3);
  EXPECT_EQ(f.status.count("message run   Writing all buffers"), 1);
  ASSERT_EQ(outcome.files.size(), 1u);
  EXPECT_TRUE(outcome.files[0].converted);
  EXPECT_EQ(outcome.files[0].ledger.written[OutMs2], 350);
  EXPECT_FALSE(outcome.failed);
  EXPECT_EQ(out.names(), std::vector<std::string>{"run.ms2"});
}

// The window takes in its lower end and leaves out its upper one: of the times 1 to 10, a window
// from 3 to 7 keeps 3, 4, 5 and 6.
TEST(ConversionRun, RetentionTimeWindowSkipsTheScansOutsideIt) {
  ScratchFolder out;
  RunFixture f(out.path());
  f.settings.outputMs1 = 1;
  f.settings.rtMin = 3;
  f.settings.rtMax = 7;
  f.settings.rawFiles = {"run.mzML"};
  f.reader.files["run.mzML"] = ms1Scans(10);
  f.run();
  EXPECT_EQ(textScans(out.file("run.ms1")), range(3, 6));
  // Each scan's own time places it (a later one may lie inside the window again);
  // scans outside it are not read further, those inside as one record (which a
  // generic reader makes of its operations: their time is read again).
  std::vector<int> times = f.reader.rtCalls;
  // Only neighbouring repeats collapse: 1, 2, 3, 3, 4, 4 becomes 1, 2, 3, 4. A scan whose time was
  // read again later, out of turn, would still show up and fail the comparison.
  times.erase(std::unique(times.begin(), times.end()), times.end());
  EXPECT_EQ(times, range(1, 10));
  // Ten readings place the scans, and the four scans inside the window are read once more each: 14
  // in all.
  EXPECT_EQ(f.reader.rtCalls.size(), 10u + 4u);
  EXPECT_EQ(f.reader.classified, range(3, 6));
}

// Every tandem scan of a wanted kind that is not written is counted under the
// setting that left it out; scans outside the time window are counted unread.
TEST(ConversionRun, OutcomeCountsTheScansEachFilterDropped) {
  ScratchFolder out;
  RunFixture f(out.path());
  f.settings.outputMs2 = 1;
  f.settings.rtMax = 9;
  f.settings.rawFiles = {"run.mzML"};
  // Traced by time: 1 is written, 2 and 3 fall short of 75 peaks with 74 and 10, 4 has enough
  // peaks but no possible charge, 5 is an MS1 scan nobody asked for, and 10 and 11 lie past the
  // limit of 9. Those last two sit at positions 6 and 7 in the file, so it is their time, not
  // their position, that excludes them.
  f.reader.files["run.mzML"] = {ms2Scan(1, 500.0, 80), ms2Scan(2, 500.0, 74), ms2Scan(3, 500.0, 10),
                                ms2Scan(4, 100.0, 80), ms1Scan(5),           ms2Scan(10), ms2Scan(11)};
  const RunOutcome outcome = f.run();
  ASSERT_EQ(outcome.files.size(), 1u);
  const FileOutcome& file = outcome.files[0];
  EXPECT_EQ(file.ledger.written[OutMs2], 1);
  EXPECT_EQ(file.ledger.dropped[OutMs2][DropFewPeaks], 2);
  EXPECT_EQ(file.ledger.dropped[OutMs2][DropNoCharge], 1);  // (M+H)+ of 100 m/z is below 700 at every charge
  EXPECT_EQ(file.ledger.dropped[OutMs1], DropCounts{});     // not wanted: not counted
  EXPECT_EQ(file.ledger.outsideRetention, 2);
  EXPECT_EQ(dropReasonText(DropFewPeaks, f.settings), "fewer than 75 peaks (--min-peaks)");
}

// The first scan's time of 1 is already past 0.5, so nothing is written, yet each wanted kind
// still gets its file. The whole text is compared, creation date included, so the date must come
// out the same on every run.
TEST(ConversionRun, FirstScanPastTheWindowLeavesHeaderOnlyFiles) {
  ScratchFolder out;
  RunFixture f(out.path());
  f.settings.outputMs1 = f.settings.outputMs2 = 1;
  f.settings.rtMax = 0.5;
  f.settings.rawFiles = {"run.mzML"};
  f.reader.files["run.mzML"] = ms1Scans(3);
  f.run();
  for (const char* name : {"run.ms1", "run.ms2"}) {
    EXPECT_EQ(readFile(out.file(name)),
              "H\tCreationDate\t8-11-2009\nH\tExtractor\tQuillon\nH\tExtractorVersion\t2.0\n"
              "H\tComments\tQuillon, spectrum extraction from RAW files\nH\tExtractorOptions\tMS1/MS2\n");
  }
}

// With no input there is not even an event for a start or an end, and the folder name is never put
// to use.
TEST(ConversionRun, EmptyBatchBeginsNothing) {
  RunFixture f("unused");
  const RunOutcome outcome = f.run();
  EXPECT_TRUE(outcome.files.empty());
  EXPECT_FALSE(outcome.failed);
  EXPECT_FALSE(outcome.stopped);
  EXPECT_TRUE(f.status.events.empty());
}

TEST(ConversionRun, OutputNamesComeFromTheDestinationAndTheBaseName) {
  // Only a dot after the last separator begins an extension, so "/data.d/run7" keeps its name, and
  // only the last extension goes, so "a.b.mzXML" gives "a.b". A final ".gz" in either case is
  // taken off together with the extension before it, if there is one, while ".tgz" counts as one
  // ordinary extension.
  const std::pair<const char*, const char*> bases[] = {
      {"/data/run7.mzML", "run7"}, {"run7.raw", "run7"}, {"/data/run7", "run7"},
      {"/data.d/run7", "run7"},    {"a.b.mzXML", "a.b"}, {"/data/", ""},
      {"/data/run7.mzML.gz", "run7"}, {"run7.mzXML.GZ", "run7"}, {"run7.gz", "run7"}, {"run7.tgz", "run7"},
  };
  for (const auto& [entry, base] : bases) EXPECT_EQ(baseNameOf(entry), base) << entry;
  EXPECT_EQ(withFolderSeparator("/out"), "/out/");
  EXPECT_EQ(withFolderSeparator("/out/"), "/out/");
  // An empty destination must stay empty: with a separator added, a relative output name would
  // turn into one at the root of the file system.
  EXPECT_EQ(withFolderSeparator(""), "");

  ScratchFolder out;
  RunFixture f(out.path());  // no trailing "/"
  f.settings.outputMs2 = 1;
  f.settings.rawFiles = {"in/run7.mzML", "in/run8"};
  f.reader.files["in/run7.mzML"] = {ms2Scan(1)};
  f.reader.files["in/run8"] = {ms2Scan(1)};
  f.run();
  EXPECT_EQ(out.names(), (std::vector<std::string>{"run7.ms2", "run8.ms2"}));
}

// Large profile scans go to the writer before a hundred of them sit in memory:
// the buffer holding most is handed over once the buffers hold 500,000 peaks,
// and the file is the same as written in one block.
TEST(ConversionRun, LargeScansAreHandedOverBeforeAHundredAreHeld) {
  ScratchFolder out;
  RunFixture f(out.path());
  f.settings.outputMs1 = f.settings.outputMs2 = 1;
  // The limit is raised so that the long ladder keeps all its peaks, which the count of peak lines
  // at the end relies on.
  f.settings.mzMax = 1e6;
  f.settings.rawFiles = {"run.mzML"};
  for (int i = 1; i <= 30; ++i) {
    Scan scan = ms1Scan(i);
    scan.peaks = ladder(100'000);
    f.reader.files["run.mzML"].push_back(scan);
    f.reader.files["run.mzML"].push_back(ms2Scan(i));
  }
  const RunOutcome outcome = f.run();
  ASSERT_EQ(outcome.files.size(), 1u);
  EXPECT_TRUE(outcome.files[0].converted);
  // Five scans of 100,000 peaks reach the 500,000, so 30 scans make six blocks. The small MS2
  // scans never hold the most peaks and stay below a hundred, so their buffer waits for the end of
  // the run.
  EXPECT_EQ(f.status.count("message run   Writing MS1 Buffer"), 6);  // at 5, 10, ... 30 scans
  EXPECT_EQ(f.status.count("message run   Writing MS2 Buffer"), 0);
  // The two kinds alternate, and the scan numbers in the output follow the position in the file
  // rather than the i given to ms1Scan. The MS1 scans are therefore 1, 3, ... 59.
  const std::vector<int> odd = [] {
    std::vector<int> scans;
    for (int i = 1; i <= 59; i += 2) scans.push_back(i);
    return scans;
  }();
  EXPECT_EQ(textScans(out.file("run.ms1")), odd);
  std::istringstream text(readFile(out.file("run.ms1")));
  long peakLines = 0;
  // Peak lines are recognised by their leading digit, which header and scan lines do not have.
  for (std::string line; std::getline(text, line);) peakLines += !line.empty() && line[0] >= '0' && line[0] <= '9';
  EXPECT_EQ(peakLines, 30L * 100'000);
}

// Reads the first four bytes in the machine's own byte order. A file shorter than that gives -1,
// which matches none of the codes 1 to 4 expected below.
std::int32_t firstWord(const std::string& path) {
  const std::string bytes = readFile(path);
  std::int32_t word = -1;
  if (bytes.size() >= 4) std::memcpy(&word, bytes.data(), 4);
  return word;
}

TEST(ConversionRun, BinaryFilesTellTheirKindAndPeakEncoding) {
  struct Form {
    bool compressed;
    std::vector<std::pair<std::string, std::int32_t>> files;
  };
  // The code joins two facts: 1 and 2 stand for the MS1 layout, which zoom scans share, and 3 and
  // 4 for the tandem layout, which SRM shares. The even code of each pair means compressed peaks.
  const Form forms[] = {
      {false,
       {{"run.bms1", 1}, {"run.bms2", 3}, {"run.bms3", 3}, {"run.bzs", 1}, {"run.buzs", 1}, {"run.bsrm", 3}}},
      {true,
       {{"run.cms1", 2}, {"run.cms2", 4}, {"run.cms3", 4}, {"run.czs", 2}, {"run.cuzs", 2}, {"run.csrm", 4}}},
  };
  for (const Form& form : forms) {
    ScratchFolder out;
    RunFixture f(out.path());
    f.settings.outputMs1 = f.settings.outputMs2 = f.settings.outputMs3 = 1;
    f.settings.outputZs = f.settings.outputUzs = f.settings.outputSrm = 1;
    f.settings.binaryOutput = 1;
    f.settings.compressOutput = form.compressed;
    f.settings.rawFiles = {"run.mzML"};
    // None of these is an MS3 scan, so the MS3 entries also show that a file which received no
    // scan still begins with its code.
    f.reader.files["run.mzML"] = {
        ms1Scan(1), Scan{2, "ITMS + p ESI Z ms [400.00-410.00]", ladder(2, 401), {}, {}},
        Scan{3, "TSQ + c ESI SRM ms2 500.250@cid35.00 [300.00-310.00]", ladder(2, 300), {}, {}}};
    f.run();
    for (const auto& [name, code] : form.files) EXPECT_EQ(firstWord(out.file(name)), code) << name;
    // the header block and the zoom scan's one record with two plain peaks
    if (!form.compressed) {
      // That is 2148 bytes, with 12 for each plain peak. Compressed peaks have no such fixed
      // length, so only the plain form is measured.
      EXPECT_EQ(std::filesystem::file_size(out.file("run.bzs")), 2056u + 68u + 2u * 12u);
    }
  }
}

TEST(ConversionRun, RunStartSetsTheWriterPrecisions) {
  ScratchFolder out;
  RunFixture f(out.path());
  f.settings.outputMs1 = f.settings.roundMz = f.settings.roundIntensity = 1;
  f.settings.mzPrecision = 2;
  f.settings.intensityPrecision = 3;
  f.settings.rawFiles = {"run.mzML"};
  Scan scan = ms1Scan(1);
  // Two decimals turn 400.123456 into 400.12, and three turn 12.3456 into 12.346, rounded up
  // rather than cut off. The precisions differ so that a mix-up of the two would show, and the
  // line breaks in the search text rule out further digits.
  scan.peaks = {{400.123456, 12.3456}};
  f.reader.files["run.mzML"] = {scan};
  f.run();
  EXPECT_NE(readFile(out.file("run.ms1")).find("\n400.12 12.346\n"), std::string::npos);
}

TEST(ConversionRun, StopEndsTheBatchAndKeepsWhatWasConverted) {
  ScratchFolder out;
  RunFixture f(out.path());
  f.settings.outputMs1 = 1;
  f.settings.rawFiles = {"a.mzML", "b.mzML", "c.mzML"};
  for (const char* name : {"a.mzML", "b.mzML", "c.mzML"}) f.reader.files[name] = ms1Scans(6);
  // The stop arrives while the time of scan 3 is being read. That scan is still finished and
  // written, scan 4 is not, and c.mzML is never opened.
  f.reader.onRetentionTime = [&](const std::string& file, int scan) {
    if (file == "b.mzML" && scan == 3) f.status.requestStop();
  };
  const RunOutcome outcome = f.run();
  EXPECT_EQ(textScans(out.file("a.ms1")), range(1, 6));
  EXPECT_EQ(textScans(out.file("b.ms1")), range(1, 3));
  EXPECT_EQ(f.reader.opened, (std::vector<std::string>{"a.mzML", "b.mzML"}));
  EXPECT_EQ(f.reader.closeCalls, 2);
  EXPECT_TRUE(outcome.stopped);
  ASSERT_EQ(outcome.files.size(), 2u);
  EXPECT_FALSE(outcome.files[0].stopped);
  EXPECT_TRUE(outcome.files[1].stopped);  // converted what came before the stop, and says so
  EXPECT_EQ(out.names(), (std::vector<std::string>{"a.ms1", "b.ms1"}));
  // Events number the files from 0, so 1 is b.mzML.
  EXPECT_EQ(f.status.events.back(), "ended 1 stopped");
  EXPECT_EQ(f.status.count("batch 2/3"), 0);
}

// Output replaces an earlier file only when its conversion succeeds. The old b.ms1 therefore
// survives the failure, the old a.ms1 is replaced, and no b.ms2 appears at all.
TEST(ConversionRun, FailingFileIsRemovedAndTheBatchGoesOn) {
  ScratchFolder out;
  RunFixture f(out.path());
  f.settings.outputMs1 = f.settings.outputMs2 = 1;
  f.settings.rawFiles = {"a.mzML", "b.mzML", "missing.mzML", "c.mzML"};
  for (const char* name : {"a.mzML", "b.mzML", "c.mzML"}) f.reader.files[name] = ms1Scans(150);
  f.reader.failFile = "b.mzML";
  f.reader.failScan = 120;  // after a block of 100 went to disk
  writeText(out.file("b.ms1"), "earlier b.ms1\n");
  writeText(out.file("a.ms1"), "earlier a.ms1\n");

  const RunOutcome outcome = f.run();

  EXPECT_EQ(readFile(out.file("b.ms1")), "earlier b.ms1\n");
  EXPECT_EQ(textScans(out.file("a.ms1")), range(1, 150));  // replaced
  EXPECT_EQ(textScans(out.file("c.ms1")), range(1, 150));
  EXPECT_EQ(out.names(), (std::vector<std::string>{"a.ms1", "a.ms2", "b.ms1", "c.ms1", "c.ms2"}));
  ASSERT_EQ(outcome.files.size(), 4u);
  EXPECT_TRUE(outcome.files[0].converted);
  EXPECT_FALSE(outcome.files[1].converted);
  EXPECT_NE(outcome.files[1].error.find("truncated spectrum"), std::string::npos);
  // A block of 100 scans had been written by then, but it went with the temporary file, so the
  // ledger must not report it.
  EXPECT_EQ(outcome.files[1].ledger.written[OutMs1], 0);
  EXPECT_FALSE(outcome.files[2].converted);
  EXPECT_TRUE(outcome.files[3].converted);
  EXPECT_TRUE(outcome.failed);
  EXPECT_FALSE(outcome.stopped);
  // Four files were listed, but missing.mzML could not be opened and so has nothing to close.
  EXPECT_EQ(f.reader.closeCalls, 3);  // every opened file closed, the failing one too
  const std::vector<std::string> alerts = f.status.alerts();
  ASSERT_EQ(alerts.size(), 2u);
  EXPECT_EQ(alerts[0], "Cannot convert b.mzML: scan 120: truncated spectrum");
  EXPECT_NE(alerts[1].find("missing.mzML"), std::string::npos);
  EXPECT_EQ(f.status.count("ended 1 failed"), 1);
  EXPECT_EQ(f.status.count("ended 2 failed"), 1);
  EXPECT_EQ(f.status.events.back(), "ended 3 converted");
}

// The failure comes between opening the file and reading its first scan. The reader must still be
// closed, or the count would be 1, and a.mzML must leave no output behind.
TEST(ConversionRun, FileWhoseStreamCannotBeSelectedIsClosedAndSkipped) {
  ScratchFolder out;
  RunFixture f(out.path());
  f.settings.outputMs1 = 1;
  f.settings.rawFiles = {"a.mzML", "b.mzML"};
  for (const char* name : {"a.mzML", "b.mzML"}) f.reader.files[name] = ms1Scans(3);
  f.reader.failStreamFile = "a.mzML";

  const RunOutcome outcome = f.run();

  EXPECT_EQ(f.reader.closeCalls, 2);
  ASSERT_EQ(outcome.files.size(), 2u);
  EXPECT_FALSE(outcome.files[0].converted);
  EXPECT_TRUE(outcome.files[1].converted);
  EXPECT_EQ(out.names(), (std::vector<std::string>{"b.ms1"}));
}

TEST(ConversionRun, UnwritableDestinationFailsEveryFileCleanly) {
  ScratchFolder out;
  writeText(out.file("plain"), "not a folder");
  // A plain file takes the place of the destination folder, so no output can be created below it,
  // whatever rights the user running the test has.
  RunFixture f(out.file("plain"));
  f.settings.outputMs1 = 1;
  f.settings.rawFiles = {"a.mzML", "b.mzML"};
  f.reader.files["a.mzML"] = ms1Scans(2);
  f.reader.files["b.mzML"] = ms1Scans(2);
  const RunOutcome outcome = f.run();
  EXPECT_TRUE(outcome.failed);
  ASSERT_EQ(f.status.alerts().size(), 2u);
  // The message must name the output the user expects, "/a.ms1". A temporary name, which starts
  // with a dot, would not match.
  EXPECT_NE(f.status.alerts()[0].find(out.file("plain") + "/a.ms1"), std::string::npos)
      << f.status.alerts()[0];
  EXPECT_EQ(out.names(), std::vector<std::string>{"plain"});
  // Both inputs were opened before their output failed, and each must be closed again.
  EXPECT_EQ(f.reader.closeCalls, 2);
}

}  // namespace
}  // namespace quillon::engine_test
