// A stop request while the MSMAT file is made ends the batch: an unfinished
// MSMAT file is not kept and no later RAW file is opened.
#include <gtest/gtest.h>

#include <fstream>

#include "scripted_run.h"

namespace quillon::engine_test {
namespace {

struct MsmatRun : RunFixture {
  ScratchFolder out;
  MsmatRun() : RunFixture("") {
    settings.outputDirectory = out.path();
    settings.outputMsmat = settings.outputMs1 = 1;
    settings.rawFiles = {"a.mzML", "b.mzML"};
    for (const char* name : {"a.mzML", "b.mzML"}) {
      for (int s = 1; s <= 5; ++s) reader.files[name].push_back(ms1Scan(s));
    }
  }
};

TEST(MsmatStop, StopDuringTheSurveyEndsTheFileWithoutSpectrumFiles) {
  MsmatRun f;
  f.reader.onRetentionTime = [&](const std::string& file, int scan) {
    if (file == "a.mzML" && scan == 2) f.status.requestStop();
  };
  const RunOutcome outcome = f.run();
  EXPECT_TRUE(f.out.names().empty());
  EXPECT_EQ(f.reader.opened, std::vector<std::string>{"a.mzML"});
  EXPECT_EQ(f.reader.closeCalls, 1);
  EXPECT_TRUE(outcome.stopped);
  ASSERT_EQ(outcome.files.size(), 1u);
  EXPECT_EQ(outcome.files[0].msmatRows, -1);
}

// The rows are made in the walk that makes the spectrum files: those keep what
// was converted, beside a complete earlier file, never in its place.
TEST(MsmatStop, StopDuringTheRowsKeepsNoMatrixAndTheEarlierSpectrumFile) {
  MsmatRun f;
  std::ofstream(f.out.file("a.ms1"), std::ios::binary) << "earlier a.ms1\n";
  bool stopped = false;
  f.status.onFileProgress = [&](int position) {
    if (position == 1 && !stopped) {
      f.status.requestStop();
      stopped = true;
    }
  };
  const RunOutcome outcome = f.run();
  EXPECT_EQ(f.out.names(), (std::vector<std::string>{"a.ms1", "a.partial.ms1"}));
  EXPECT_EQ(readFile(f.out.file("a.ms1")), "earlier a.ms1\n");
  EXPECT_EQ(f.reader.opened, std::vector<std::string>{"a.mzML"});
  EXPECT_EQ(f.reader.closeCalls, 1);
  EXPECT_TRUE(outcome.stopped);
  ASSERT_EQ(outcome.files.size(), 1u);
  EXPECT_EQ(outcome.files[0].msmatRows, -1);
  EXPECT_EQ(outcome.files[0].ledger.written[OutMs1], 1);
}

TEST(MsmatStop, CompletedMatrixIsRenamedIntoPlace) {
  MsmatRun f;
  const RunOutcome outcome = f.run();
  EXPECT_EQ(f.out.names(), (std::vector<std::string>{"a.ms1", "a.msmat", "b.ms1", "b.msmat"}));
  ASSERT_EQ(outcome.files.size(), 2u);
  EXPECT_EQ(outcome.files[0].msmatRows, 5);
  EXPECT_FALSE(outcome.failed);
}

// The run leaves the settings alone: the bin size it applied comes back in the
// outcome, and a fraction refused outright keeps the one in force.
TEST(MsmatStop, AppliedBinSizeComesBackInTheOutcome) {
  const struct {
    const char* text;
    double expected;
  } cases[] = {{"0.5", 0.5}, {"1/4", 0.25}, {"0.3", 0.3}, {"5/0", 2.0}};
  for (const auto& c : cases) {
    MsmatRun f;
    f.settings.binSize = 2.0;
    f.settings.binSizeText = c.text;
    EXPECT_EQ(f.run().binSize, c.expected) << c.text;
  }
}

}  // namespace
}  // namespace quillon::engine_test
