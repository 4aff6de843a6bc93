// The accounting shared by the terminal's summary and the dialog's summary line.
#include "app/run_summary.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace quillon {
namespace {

ConversionSettings ms1AndMs2() {
  ConversionSettings s;
  s.outputMs1 = 1;
  s.outputMs2 = 1;
  return s;
}

// The counts are set for both kinds whatever the settings ask for. A test for a stopped or failed
// file changes the flags afterwards. A quarter of a second is exact in binary, so it prints as
// 0.25 without rounding.
FileOutcome converted(const char* path, long ms1, long ms2) {
  FileOutcome file;
  file.rawFile = path;
  file.converted = true;
  file.ledger.written[OutMs1] = ms1;
  file.ledger.written[OutMs2] = ms2;
  file.seconds = 0.25;
  return file;
}

// Two converted files, one of them with drops, scans outside the window and a
// warning, one refused bin size, then a stop: every line the terminal prints.
TEST(RunSummary, TerminalLinesPerFile) {
  ConversionSettings s = ms1AndMs2();
  s.outputMsmat = 1;
  RunOutcome run;
  run.files.push_back(converted("/d/a.RAW", 10, 4));
  // The limits in the expected text, 75 peaks and 700-4000, are not set here: they come from the
  // defaults of ConversionSettings, so a changed default changes these lines.
  run.files[0].ledger.dropped[OutMs2][DropFewPeaks] = 17;
  run.files[0].ledger.dropped[OutMs2][DropNoCharge] = 2;
  run.files[0].ledger.outsideRetention = 5;
  run.files[0].ledger.notAsked[OutMs3] = 1;
  run.files[0].ledger.skipped[static_cast<int>(SkipReason::LockMass)] = 3;
  // The counts add up to the scans read: 10 and 4 written, 17 and 2 dropped, 5 outside the window,
  // 1 not asked for and 3 skipped make 42. The MSMAT rows are no part of the sum.
  run.files[0].ledger.read = 42;
  run.files[0].msmatRows = 12;
  run.files[0].notices = {"a.RAW: 3 spectra declared, 2 found"};
  FileOutcome refused;
  refused.rawFile = "/d/b.mzML";
  // The terminal keeps the line break inside the message, so this stays one entry of the list. The
  // one-line texts tested further down put "; " in its place.
  refused.error = "Error with bin size: must divide evenly\nremainder of division is 0.1";
  refused.seconds = 1.5;
  run.files.push_back(refused);
  run.files.push_back(converted("/d/c.mzML", 1, 0));
  // The file stays marked as converted, yet the summary must say "stopped". Its read count is left
  // at zero, and no "scans read" line is expected for it.
  run.files.back().stopped = true;
  // Only the partial file is given here. The name of the earlier file in the expected line,
  // /d/c.ms1, is this one without ".partial".
  run.files.back().partialFiles = {"/d/c.partial.ms1"};
  // The flag of the run, apart from the one of the file, brings the closing line about the batch.
  run.stopped = true;
  const std::vector<std::string> expected = {
      "Summary:",
      "  /d/a.RAW: converted in 0.25 s; MSMAT rows: 12",
      "    42 scans read",
      "    MS1 10 written",
      "    MS2 4 written; 17 dropped: fewer than 75 peaks (--min-peaks); 2 dropped: no charge with (M+H)+ in "
      "700-4000 (--ms2-min/--ms2-max)",
      "    5 scans dropped: outside the retention-time window (--rt-min/--rt-max)",
      "    1 scan not asked for: MS3 (-ms3)",
      "    3 scans of no output kind: lock-mass scans",
      "    warning: a.RAW: 3 spectra declared, 2 found",
      "  /d/b.mzML: FAILED in 1.50 s; Error with bin size: must divide evenly\nremainder of division is 0.1",
      "  /d/c.mzML: stopped in 0.25 s",
      "    MS1 1 written",
      "    MS2 0 written",
      "    kept the earlier /d/c.ms1; the part up to the stop is /d/c.partial.ms1",
      "  Stopped before the end of the batch.",
  };
  // Comparing the whole list checks the order of the lines as well as their words, and fails on an
  // extra line.
  EXPECT_EQ(summaryLines(run, s), expected);
}

// MGF and mzML beside the kinds: the MGF line carries the MS2 records' drops
// when no MS2 file shows them.
TEST(RunSummary, MgfAndMzmlLines) {
  // The ledger is the same in both rounds and only the setting differs. The two dropped scans must
  // be told once: on the MS2 line if there is one, otherwise on the MGF line.
  for (const bool ms2 : {false, true}) {
    SCOPED_TRACE(ms2 ? "with -ms2" : "MGF alone");
    ConversionSettings s;
    s.outputMs2 = ms2;
    s.outputMgf = 1;
    s.outputMzml = 1;
    RunOutcome run;
    run.files.push_back(converted("/d/a.RAW", 0, 4));
    FileOutcome& file = run.files[0];
    // Counts for MGF and mzML are kept apart from those of the kinds, since one scan can go to
    // several files: the same 4 MS2 scans are in the MGF file and all 9 scans in the mzML file.
    file.ledger.besides[OutMgf] = 4;
    file.ledger.besides[OutMzml] = 9;
    // Here 4 written, 2 dropped and 3 not asked for make the 9 scans read.
    file.ledger.read = 9;
    file.ledger.notAsked[OutMs1] = 3;
    file.ledger.dropped[OutMs2][DropFewPeaks] = 2;
    std::vector<std::string> expected = {"Summary:", "  /d/a.RAW: converted in 0.25 s", "    9 scans read"};
    if (ms2) expected.push_back("    MS2 4 written; 2 dropped: fewer than 75 peaks (--min-peaks)");
    expected.push_back(ms2 ? "    MGF 4 written" : "    MGF 4 written; 2 dropped: fewer than 75 peaks (--min-peaks)");
    expected.push_back("    mzML 9 spectra written");
    expected.push_back("    3 scans not asked for: MS1 (-ms1)");
    EXPECT_EQ(summaryLines(run, s), expected);
  }
}

TEST(RunSummary, OneLineForTheWholeRun) {
  const ConversionSettings s = ms1AndMs2();
  RunOutcome two;
  // The line adds up the files: 10 and 5 make MS1 15, 4 and 3 make MS2 7.
  two.files = {converted("/d/a.RAW", 10, 4), converted("/d/b.RAW", 5, 3)};
  two.files[1].ledger.dropped[OutMs2][DropFewPeaks] = 7;
  two.files[1].ledger.outsideRetention = 2;

  // A copy with only the outcome of the second file changed. The expected totals stay at 15 and 7,
  // so the counts of a failed file are still added in.
  RunOutcome failedOne = two;
  failedOne.files[1].converted = false;
  failedOne.files[1].error = "Error with bin size: must divide evenly\nremainder of division is 0.1";
  failedOne.failed = true;

  RunOutcome stopped;
  stopped.files = {converted("/d/a.RAW", 10, 4), converted("/d/b.RAW", 1, 0)};
  stopped.files[1].stopped = true;
  stopped.stopped = true;

  struct Case {
    const char* name;
    const RunOutcome* run;
    // The number of files asked for, which can be more than the run got to: with 4 asked for and 2
    // in the run, 2 were not started. Zero gives the text for an empty batch whatever the run
    // holds.
    std::size_t batch;
    std::string line;
  };
  const Case cases[] = {
      {"converted", &two, 2,
       "2 files converted, 0 failed. MS1 15 written. MS2 7 written; 7 dropped: fewer than 75 peaks "
       "(--min-peaks). 2 scans dropped: outside the retention-time window (--rt-min/--rt-max). Output "
       "folder: "
       "/out/"},
      {"a failure with its cause on one line", &failedOne, 2,
       "1 file converted, 1 failed. b.RAW failed: Error with bin size: must divide evenly; remainder of "
       "division "
       "is 0.1. MS1 15 written. MS2 7 written; 7 dropped: fewer than 75 peaks (--min-peaks). 2 scans "
       "dropped: "
       "outside the retention-time window (--rt-min/--rt-max). Output folder: /out/"},
      {"stopped in the second of four files", &stopped, 4,
       "Stopped: kept 1 file converted and b.RAW up to the stop, 2 not started. MS1 11 written. MS2 4 "
       "written. "
       "Output folder: /out/"},
      {"empty batch", &stopped, 0, "No file converted: the batch is empty."},
  };
  // The folder is passed without a slash at its end and must be shown with one.
  for (const Case& c : cases) EXPECT_EQ(summaryLine(*c.run, s, c.batch, "/out"), c.line) << c.name;
}

// The folder as the run used it: absolute, an empty one being the working folder.
TEST(RunSummary, OutputFolderIsAbsolute) {
  RunOutcome one;
  one.files = {converted("a.RAW", 1, 1)};
  // The expected paths are built from the working folder of the test process itself, so the test
  // does not depend on where it is started.
  const std::string cwd = std::filesystem::current_path().string();
  // The last pair has a step back and a slash at its end: "x/.." must vanish, and no second slash
  // may be added.
  const std::pair<std::string, std::string> folders[] = {
      {"", cwd + "/"}, {"out", cwd + "/out/"}, {"/tmp/x/../y/", "/tmp/y/"}};
  for (const auto& [folder, shown] : folders) {
    const std::string line = summaryLine(one, ms1AndMs2(), 1, folder);
    // "Output folder: " has 15 characters, and the rest of the line is compared, so the folder
    // must come last with nothing after it.
    EXPECT_EQ(line.substr(line.find("Output folder: ") + 15), shown) << folder;
  }
}

// The dialog's table and bars: each file's state and counts, the batch's end.
TEST(RunSummary, TableAndBarTexts) {
  const ConversionSettings s = ms1AndMs2();
  FileOutcome good = converted("/d/a.RAW", 10, 4);
  good.ledger.dropped[OutMs2][DropFewPeaks] = 17;
  good.ledger.dropped[OutMs2][DropNoCharge] = 2;
  good.ledger.dropped[OutMs3][DropFewPeaks] = 5;  // a kind not asked for counts for nothing
  FileOutcome bad;
  bad.rawFile = "/d/b.mzML";
  bad.error = "Error with bin size: must divide evenly\nremainder of division is 0.1";
  FileOutcome part = converted("/d/c.mzML", 1, 0);
  part.stopped = true;
  FileOutcome none;
  // Stopped but not marked as converted, unlike the file before it. That flag separates "kept what
  // came before" from "stopped before it wrote anything".
  none.rawFile = "/d/d.mzML";
  none.stopped = true;

  EXPECT_EQ(fileStateText(good), "converted");
  EXPECT_EQ(fileStateText(bad),
            "FAILED: Error with bin size: must divide evenly; remainder of division is 0.1");
  FileOutcome unread;
  unread.rawFile = "/d/x.mzML";
  // The message begins with the file's own path, which the state text must leave out because the
  // file is already known there.
  unread.error = "/d/x.mzML: file is truncated";
  EXPECT_EQ(fileStateText(unread), "FAILED: file is truncated");
  EXPECT_EQ(fileStateText(part), "stopped: kept what came before");
  EXPECT_EQ(fileStateText(none), "stopped before it wrote anything");
  EXPECT_EQ(writtenText(good, s), "MS1 10, MS2 4");
  // The 17 and 2 of the MS2 kind make 19. The 5 of MS3 are left out.
  EXPECT_EQ(droppedCount(good, s), 19);
  ConversionSettings reportOnly = s;
  reportOnly.reportOnly = 1;
  // With only a report asked for, the numbers come from this count of scans kept but not written.
  // The 10 and 4 in the written counts must not show, so MS2 falls to 0.
  good.ledger.keptUnwritten[OutMs1] = 7;
  EXPECT_EQ(writtenText(good, reportOnly), "MS1 7, MS2 0");

  RunOutcome failed;
  failed.files = {good, bad, converted("/d/e.mzML", 1, 1)};
  failed.failed = true;
  RunOutcome stopped;
  stopped.files = {good, part};
  stopped.stopped = true;
  RunOutcome clean;
  clean.files = {good};
  RunOutcome refused;
  // A refused run holds no files at all. It must still count as a failure, which the flags of its
  // files alone could not tell.
  refused.refused = "no output kind selected";
  struct Case {
    const RunOutcome* run;
    std::size_t batch;
    const char* text;
    // A stop is not a failure: the run with a stopped file expects false here.
    bool failure;
  };
  // In the second case the run holds 2 of the 4 files, one converted and one stopped, which leaves
  // 2 not started. Groups with no file in them are left out of the text.
  const Case cases[] = {
      {&failed, 3, "3 files: 2 converted, 1 FAILED", true},
      {&stopped, 4, "4 files: 1 converted, 1 stopped, 2 not started", false},
      {&clean, 1, "1 file: 1 converted", false},
      {&refused, 2, "Nothing converted", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(batchResultText(*c.run, c.batch), c.text);
    EXPECT_EQ(anyFailure(*c.run), c.failure) << c.text;
  }
}

TEST(RunSummary, FileBarShowsShareAndTime) {
  struct Case {
    int position, total;
    double seconds;
    const char* text;
  };
  // Shares and seconds are cut off, not rounded: 12 of 3400 is 0.35 percent and shows 0%, and 65.9
  // seconds show 1:05. Hours appear only when needed: 3725 seconds are 1:02:05. The last two cases
  // are the edges: a total of zero gives 0% instead of a division by zero, and 9 of 4 is held at
  // 100% with a negative time shown as 0:00.
  const Case cases[] = {
      {0, 3400, 0.0, "0%  0:00"},      {12, 3400, 0.4, "0%  0:00"},
      {1700, 3400, 65.9, "50%  1:05"}, {3400, 3400, 3725.0, "100%  1:02:05"},
      {5, 0, 1.0, "0%  0:01"},         {9, 4, -1.0, "100%  0:00"},
  };
  for (const Case& c : cases) EXPECT_EQ(fileProgressText(c.position, c.total, c.seconds), c.text);
}

}  // namespace
}  // namespace quillon
