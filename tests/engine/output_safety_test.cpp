// Outputs that survive what happens around a run: a temporary removed behind
// its back, an input named like an output, long names, a final name that cannot
// be replaced, temporaries left by a killed run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "scripted_run.h"

namespace quillon::engine_test {
namespace {

namespace fs = std::filesystem;

std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Matches the marker anywhere in a name, so a link ending in ".old" beside a temporary counts too.
// The names come back without their folder, and callers pass them through folder.file() to get a
// path.
std::vector<std::string> temporaries(const ScratchFolder& folder) {
  std::vector<std::string> out;
  for (const std::string& name : folder.names())
    if (name.find(".quillon-tmp-") != std::string::npos) out.push_back(name);
  return out;
}

// Appends scans to what the fixture's reader already holds for this input, so a second call for
// the same input would lengthen it. Nothing is put on disk: the reader serves scans by path.
void addScans(RunFixture& f, const std::string& input, int count) {
  for (int i = 1; i <= count; ++i) f.reader.files[input].push_back(ms2Scan(i));
}

TEST(OutputSafety, ATemporaryRemovedDuringTheRunFailsItsFile) {
  ScratchFolder out;
  RunFixture f(out.path());
  f.settings.outputMs2 = 1;
  f.settings.rawFiles = {"data/run.mzML", "data/next.mzML"};
  addScans(f, "data/run.mzML", 250);
  addScans(f, "data/next.mzML", 20);
  // With 250 scans, position 150 falls after the first 100 MS2 scans have filled a buffer and
  // before the next 100 have, so a later write meets a temporary that is gone.
  f.status.onFileProgress = [&](int position) {
    // Together the three conditions pin the removal to the first file: the batch has announced 0/2
    // and next.ms2 does not exist yet.
    if (position != 150 || f.status.count("batch 0/2") == 0 || fs::exists(out.file("next.ms2"))) return;
    // The list is complete before the first removal, so deleting does not disturb a folder walk in
    // progress.
    for (const std::string& name : temporaries(out)) fs::remove(out.file(name));
  };
  const RunOutcome outcome = f.run();
  ASSERT_EQ(outcome.files.size(), 2u);
  EXPECT_FALSE(outcome.files[0].converted);
  EXPECT_NE(outcome.files[0].error.find("No such file or directory"), std::string::npos) << outcome.files[0].error;
  EXPECT_FALSE(fs::exists(out.file("run.ms2"))) << "never re-created without its header";
  EXPECT_TRUE(outcome.files[1].converted) << "the batch goes on";
  EXPECT_TRUE(temporaries(out).empty());
}

TEST(OutputSafety, AnOutputNamedLikeAnInputOfTheBatchIsRefused) {
  ScratchFolder out;
  // The input itself carries the output's name, and a link in the output
  // folder points at another input.
  const std::string named = out.file("run.ms2");
  const std::string linked = out.file("data.mzML");
  std::ofstream(named) << "an input, not an output\n";
  std::ofstream(linked) << "another input\n";
  // data.mzML converts to data.ms2, which here leads back to data.mzML. The two names differ, so a
  // comparison of names alone would miss it.
  fs::create_symlink(linked, out.file("data.ms2"));
  RunFixture f(out.path());
  f.settings.outputMs2 = 1;
  // The third input collides with nothing and shows that a refusal stops its own file only. It
  // does not exist on disk.
  f.settings.rawFiles = {named, linked, out.file("other.mzML")};
  for (const std::string& input : f.settings.rawFiles) addScans(f, input, 5);
  const RunOutcome outcome = f.run();
  ASSERT_EQ(outcome.files.size(), 3u);
  for (int i : {0, 1}) {
    EXPECT_FALSE(outcome.files[i].converted);
    EXPECT_NE(outcome.files[i].error.find("is an input of this batch and would be overwritten"), std::string::npos)
        << outcome.files[i].error;
  }
  EXPECT_TRUE(outcome.files[2].converted);
  EXPECT_EQ(contents(named), "an input, not an output\n");
  EXPECT_EQ(contents(linked), "another input\n");
  EXPECT_EQ(f.status.count("alert Cannot convert " + named +
                           ": its output " + out.file("run.ms2") + " is an input of this batch and would be overwritten"),
            1);
}

// The usual pattern, a dot, the final name and ".quillon-tmp-", already takes 1 + 244 + 13 = 258
// bytes before the pid, more than the 255 allowed. The temporary therefore needs a shorter name,
// while the final name must stay whole.
TEST(OutputSafety, ALongNameThatFitsGetsATemporaryThatFits) {
  ScratchFolder out;
  RunFixture f(out.path());
  f.settings.outputMs1 = 1;
  f.settings.outputMs2 = 1;
  const std::string base(240, 'r');  // "<base>.ms2" is 244 bytes, within the 255 of a name
  f.settings.rawFiles = {"data/" + base + ".mzML"};
  addScans(f, f.settings.rawFiles[0], 5);
  const RunOutcome outcome = f.run();
  ASSERT_EQ(outcome.files.size(), 1u);
  EXPECT_TRUE(outcome.files[0].converted) << outcome.files[0].error;
  EXPECT_EQ(textScans(out.file(base + ".ms2")), (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST(OutputSafety, AFinalNameThatCannotBeReplacedLeavesEveryEarlierOutput) {
  ScratchFolder out;
  std::ofstream(out.file("run.ms1")) << "earlier ms1\n";
  // A file cannot be renamed over a folder, whatever rights the user has, so this replacement
  // fails even for root.
  fs::create_directory(out.file("run.ms2"));  // a folder in the way of the MS2 file
  RunFixture f(out.path());
  f.settings.outputMs1 = 1;
  f.settings.outputMs2 = 1;
  f.settings.rawFiles = {"data/run.mzML"};
  // One scan of each kind gives both outputs something new, so an unchanged run.ms1 cannot come
  // from a run without MS1 scans.
  f.reader.files["data/run.mzML"] = {ms1Scan(1), ms2Scan(2)};
  const RunOutcome outcome = f.run();
  ASSERT_EQ(outcome.files.size(), 1u);
  EXPECT_FALSE(outcome.files[0].converted);
  EXPECT_NE(outcome.files[0].error.find("Cannot replace " + out.file("run.ms2")), std::string::npos)
      << outcome.files[0].error;
  EXPECT_EQ(contents(out.file("run.ms1")), "earlier ms1\n") << "the outputs change as a set or not at all";
  EXPECT_TRUE(temporaries(out).empty());
}

TEST(OutputSafety, TemporariesOfAKilledRunGoWithTheNextRun) {
  ScratchFolder out;
  // pid 1 always runs, so its temporary might be in use; a pid beyond the
  // system's limit ran nowhere.
  const std::string stale = ".run.ms2.quillon-tmp-99999999-abcdef.ms2";
  const std::string live = ".run.ms2.quillon-tmp-1-abcdef.ms2";
  // Differs from the stale name by one letter in the final name and has the same dead pid.
  // Cleaning up by marker and pid alone would delete it.
  const std::string otherName = ".runs.ms2.quillon-tmp-99999999-abcdef.ms2";
  // A run killed while it replaced the outputs leaves its link to the earlier file.
  const std::string staleLink = stale + ".old";
  const std::string liveLink = live + ".old";
  for (const std::string& name : {stale, live, otherName, staleLink, liveLink})
    std::ofstream(out.file(name)) << "left behind\n";
  RunFixture f(out.path());
  f.settings.outputMs2 = 1;
  f.settings.rawFiles = {"data/run.mzML"};
  addScans(f, "data/run.mzML", 5);
  ASSERT_TRUE(f.run().files.at(0).converted);
  EXPECT_FALSE(fs::exists(out.file(stale)));
  EXPECT_FALSE(fs::exists(out.file(staleLink)));
  EXPECT_TRUE(fs::exists(out.file(live)));
  EXPECT_TRUE(fs::exists(out.file(liveLink)));
  EXPECT_TRUE(fs::exists(out.file(otherName))) << "only temporaries of this run's own final names";
}

// Memory running out inside a file is that file's failure, said in words.
TEST(OutputSafety, RunningOutOfMemoryFailsTheFileInWords) {
  // Throws at the third of five scans, before the list is filled, so two scans have been converted
  // by then. Everything else is the scripted reader's behaviour.
  struct HungryReader : ScriptedReader {
    void peakList(int scan, PeakArray& out) override {
      if (scan == 3) throw std::bad_alloc();
      ScriptedReader::peakList(scan, out);
    }
  };
  ScratchFolder out;
  RunFixture f(out.path());
  // Takes the place of the fixture's own reader, which is why the scans are added here and the run
  // is started through runOneAtATime instead of f.run(). The fixture supplies settings and status
  // only.
  HungryReader reader;
  f.settings.outputMs2 = 1;
  f.settings.rawFiles = {"data/run.mzML", "data/next.mzML"};
  for (const std::string& input : f.settings.rawFiles)
    for (int i = 1; i <= 5; ++i) reader.files[input].push_back(ms2Scan(i));
  const RunOutcome outcome = runOneAtATime(f.settings, f.status, borrowing(reader));
  ASSERT_EQ(outcome.files.size(), 2u);
  EXPECT_FALSE(outcome.files[0].converted);
  EXPECT_EQ(f.status.count("alert Cannot convert data/run.mzML: not enough memory to convert it"), 1);
  EXPECT_FALSE(fs::exists(out.file("run.ms2")));
  EXPECT_FALSE(outcome.files[1].converted) << "the same reader fails the next file the same way";
}

}  // namespace
}  // namespace quillon::engine_test
