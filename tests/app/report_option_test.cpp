// --report and --report-only from the command line: the page beside (or instead
// of) the spectrum files, named in the summary.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console_support.h"

namespace quillon {
namespace {

using console_test::Ran;
using console_test::runQuillon;
using console_test::Scratch;

const std::string Data = QUILLON_TEST_DATA;

TEST(ReportOption, ReportOnlyNeedsNoKindAndWritesThePageAlone) {
  Scratch scratch;
  const Ran ran = runQuillon(scratch, {Data + "/fixture_zoom_srm.mzML", "--report-only", "-o", "out"});
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(scratch.names("out"), std::vector<std::string>{"fixture_zoom_srm.qc.html"});
  EXPECT_NE(ran.err.find("    report: out/fixture_zoom_srm.qc.html\n"), std::string::npos) << ran.err;
  EXPECT_EQ(ran.err.find(" written"), std::string::npos) << "no spectrum file to speak of: " << ran.err;
}

TEST(ReportOption, ReportBesideTheSpectra) {
  Scratch scratch;
  const Ran ran = runQuillon(scratch, {Data + "/fixture_zoom_srm.mzML", "-ms1", "-msmat", "--report", "-o", "out"});
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(scratch.names("out"), (std::vector<std::string>{"fixture_zoom_srm.ms1", "fixture_zoom_srm.msmat",
                                                            "fixture_zoom_srm.qc.html"}));
  EXPECT_NE(ran.err.find("MS1 1 written"), std::string::npos) << ran.err;
  EXPECT_NE(ran.err.find("report: out/fixture_zoom_srm.qc.html"), std::string::npos) << ran.err;
}

TEST(ReportOption, ReportAloneIsNoOutputKind) {
  Scratch scratch;
  const Ran ran = runQuillon(scratch, {Data + "/fixture_zoom_srm.mzML", "--report", "-o", "out"});
  EXPECT_EQ(ran.status, 2) << ran.err;
  EXPECT_NE(ran.err.find("no output kind selected"), std::string::npos) << ran.err;
  EXPECT_NE(ran.err.find("--report-only writes the report alone"), std::string::npos) << ran.err;
  EXPECT_TRUE(scratch.names("out").empty());
}

TEST(ReportOption, ReportOnlyWithKindsWritesNoSpectrumFile) {
  Scratch scratch;
  const Ran ran =
      runQuillon(scratch, {Data + "/fixture_zoom_srm.mzML", "-ms1", "-ms2", "-msmat", "--report-only", "-o", "out"});
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(scratch.names("out"), std::vector<std::string>{"fixture_zoom_srm.qc.html"});
}

}  // namespace
}  // namespace quillon
