// MS1 averaging: the windows asked of the reader, and an invalid width.
#include <gtest/gtest.h>

#include "scripted_run.h"

namespace quillon::engine_test {
namespace {

// MS1 scans at the given numbers, MS2 scans everywhere else up to `last`.
std::vector<Scan> ms1At(std::initializer_list<int> ms1, int last) {
  // Fills the list with MS2 scans first and then overwrites the chosen places. Scan numbers start
  // at 1, hence the s - 1, and each has to lie between 1 and last. The scan number also serves as
  // the retention time.
  std::vector<Scan> scans;
  for (int s = 1; s <= last; ++s) scans.push_back(ms2Scan(s));
  for (int s : ms1) scans[static_cast<std::size_t>(s - 1)] = ms1Scan(s);
  return scans;
}

std::vector<std::pair<int, int>> windows(const ScriptedReader& reader) {
  std::vector<std::pair<int, int>> out;
  for (const AverageCall& call : reader.averages) out.emplace_back(call.first, call.last);
  return out;
}

// Each test gets its own output folder and a run with MS1 output and averaging on. The averaging
// width is left at its default unless a test sets it.
struct AveragingFixture : RunFixture {
  ScratchFolder out;
  AveragingFixture() : RunFixture("") {
    settings.outputDirectory = out.path();
    settings.outputMs1 = settings.averageScans = 1;
    settings.rawFiles = {"run.mzML"};
  }
};

TEST(Ms1Averaging, WindowIsCutAtTheEndsOfTheFile) {
  AveragingFixture f;
  f.reader.files["run.mzML"] = ms1At({1, 5, 9, 13}, 14);
  f.run();
  // The width counts MS1 scans on either side, here one. Scan 5 averages 1 to 9, while scan 1 has
  // no earlier neighbour and scan 13 no later one, so their windows are cut to 1 to 5 and 9 to 13.
  EXPECT_EQ(windows(f.reader), (std::vector<std::pair<int, int>>{{1, 5}, {1, 9}, {5, 13}, {9, 13}}));
  for (const AverageCall& call : f.reader.averages) {
    EXPECT_EQ(call.filter, "Full ms");
    EXPECT_EQ(call.cutoff, 1000.0);
  }
  // Shown once for the file, not once for each averaged scan.
  EXPECT_EQ(f.status.count("message Determining Average Scan boundaries."), 1);
  // The spectra keep their own scan numbers; only the peaks are averaged.
  EXPECT_EQ(textScans(f.out.file("run.ms1")), (std::vector<int>{1, 5, 9, 13}));
}

TEST(Ms1Averaging, WideWindowCoversEveryMs1Scan) {
  AveragingFixture f;
  f.settings.averageWidth = 2;
  f.reader.files["run.mzML"] = ms1At({2, 6, 10}, 11);
  f.run();
  // Two neighbours on either side reach all three MS1 scans from any of them. The ends are the MS1
  // scans 2 and 10, not the file's ends 1 and 11.
  EXPECT_EQ(windows(f.reader), (std::vector<std::pair<int, int>>(3, {2, 10})));
}

TEST(Ms1Averaging, WindowStaysCentredWhenTheRetentionTimeStartSkipsScans) {
  AveragingFixture f;
  f.settings.rtMin = 4;
  f.reader.files["run.mzML"] = ms1At({1, 5, 9, 13}, 14);
  f.run();
  // Scan 1 lies before the start time and gets no average of its own, yet it still counts as the
  // left neighbour of scan 5. Were it left out, the first window would be 5 to 9.
  EXPECT_EQ(windows(f.reader), (std::vector<std::pair<int, int>>{{1, 9}, {5, 13}, {9, 13}}));
}

TEST(Ms1Averaging, FilterTextChoosesTheScansAveraged) {
  AveragingFixture f;
  f.settings.filterTextEnabled = 1;
  f.settings.filterText = "FTMS";
  std::vector<Scan> scans = ms1At({1, 2, 3}, 3);
  // Scan 2 is an MS1 scan too but lacks the text. It gets no average, and scans 1 and 3 become
  // direct neighbours, which gives the window 1 to 3 twice.
  scans[1].filter = "ITMS + p ESI Full ms [400.00-2000.00]";
  f.reader.files["run.mzML"] = scans;
  f.run();
  EXPECT_EQ(windows(f.reader), (std::vector<std::pair<int, int>>{{1, 3}, {1, 3}}));
  // The filter text is handed to the reader in place of the usual "Full ms".
  EXPECT_EQ(f.reader.averages[0].filter, "FTMS");
}

TEST(Ms1Averaging, EmptyAverageWritesNoSpectrum) {
  AveragingFixture f;
  // The reader now returns no peaks for any window, so neither of the two scans may appear in the
  // MS1 file.
  f.reader.averageResult.clear();
  f.reader.files["run.mzML"] = ms1At({1, 2}, 2);
  f.run();
  EXPECT_TRUE(textScans(f.out.file("run.ms1")).empty());
}

TEST(Ms1Averaging, NothingHappensWithoutMs1Output) {
  AveragingFixture f;
  f.settings.outputMs1 = 0;
  f.settings.outputMs2 = 1;
  f.reader.files["run.mzML"] = ms1At({1, 2}, 3);
  f.run();
  EXPECT_TRUE(f.reader.averages.empty());
  EXPECT_EQ(f.status.count("message Determining Average Scan boundaries."), 0);
  // Each scan is classified once. A pass to find the MS1 scans beforehand would list them a second
  // time.
  EXPECT_EQ(f.reader.classified, (std::vector<int>{1, 2, 3}));  // no classification pass
}

// A bad width is a fault of the settings and not of one file, so it ends the whole batch: the
// second file is not opened, but the first one is still closed.
TEST(Ms1Averaging, WidthBelowOneEndsTheRunCleanly) {
  AveragingFixture f;
  f.settings.averageWidth = 0;
  f.settings.outputMs2 = 1;
  f.settings.rawFiles = {"run.mzML", "next.mzML"};
  f.reader.files["run.mzML"] = ms1At({3}, 4);
  f.reader.files["next.mzML"] = ms1At({1}, 1);
  const RunOutcome outcome = f.run();
  EXPECT_EQ(f.status.alerts(), std::vector<std::string>{"Average scans must have a value greater than 0."});
  EXPECT_TRUE(f.out.names().empty());  // temporaries removed, no final file made
  EXPECT_EQ(f.reader.opened, std::vector<std::string>{"run.mzML"});
  EXPECT_EQ(f.reader.closeCalls, 1);
  EXPECT_TRUE(outcome.failed);
  ASSERT_EQ(outcome.files.size(), 1u);
  EXPECT_EQ(outcome.files[0].end, FileEnd::EndsBatch);
  EXPECT_EQ(f.status.events.back(), "ended 0 ends the batch");

  f.settings.averageScans = 0;  // the width is not looked at without averaging
  // The events pile up over runs, so the earlier ones are cleared before the second run.
  f.status.events.clear();
  EXPECT_FALSE(f.run().failed);
}

}  // namespace
}  // namespace quillon::engine_test
