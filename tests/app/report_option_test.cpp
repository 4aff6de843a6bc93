// --report and --report-only from the command line: the page beside (or instead
// of) the spectrum files, named in the summary.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/version.h"
#include "console_support.h"

namespace quillon {
namespace {

using console_test::readFile;
using console_test::Ran;
using console_test::runQuillon;
using console_test::Scratch;

const std::string Data = QUILLON_TEST_DATA;

TEST(ReportOption, ReportOnlyNeedsNoKindAndWritesThePageAlone) {
  Scratch scratch;
  // The input is named by its path in the test data, while "out" is relative to the scratch folder
  // the program runs in.
  const Ran ran = runQuillon(scratch, {Data + "/fixture_zoom_srm.mzML", "--report-only", "-o", "out"});
  EXPECT_EQ(ran.status, 0) << ran.err;
  // The whole listing is compared, so a spectrum file beside the two report files fails the test
  // as surely as a missing page.
  EXPECT_EQ(scratch.names("out"), (std::vector<std::string>{"fixture_zoom_srm.mzQC", "fixture_zoom_srm.qc.html"}));
  // Both lines are searched for as one string, so the mzQC line must follow the report line
  // directly, with the same indent.
  EXPECT_NE(ran.err.find("    report: out/fixture_zoom_srm.qc.html\n    mzQC: out/fixture_zoom_srm.mzQC\n"),
            std::string::npos)
      << ran.err;
  EXPECT_EQ(ran.err.find(" written"), std::string::npos) << "no spectrum file to speak of: " << ran.err;
}

TEST(ReportOption, ReportBesideTheSpectra) {
  Scratch scratch;
  const Ran ran = runQuillon(scratch, {Data + "/fixture_zoom_srm.mzML", "-ms1", "-msmat", "--report", "-o", "out"});
  EXPECT_EQ(ran.status, 0) << ran.err;
  // The names are expected in byte order, not in the order of the options: "mzQC" sorts before
  // "qc.html" and after "msmat".
  EXPECT_EQ(scratch.names("out"), (std::vector<std::string>{"fixture_zoom_srm.ms1", "fixture_zoom_srm.msmat",
                                                            "fixture_zoom_srm.mzQC", "fixture_zoom_srm.qc.html"}));
  EXPECT_NE(ran.err.find("MS1 1 written"), std::string::npos) << ran.err;
  EXPECT_NE(ran.err.find("report: out/fixture_zoom_srm.qc.html"), std::string::npos) << ran.err;
}

TEST(ReportOption, ReportAloneIsNoOutputKind) {
  Scratch scratch;
  const Ran ran = runQuillon(scratch, {Data + "/fixture_zoom_srm.mzML", "--report", "-o", "out"});
  // Status 2 is what the command line's other usage errors give too. The message must also point
  // to the option that does what was probably meant.
  EXPECT_EQ(ran.status, 2) << ran.err;
  EXPECT_NE(ran.err.find("no output kind selected"), std::string::npos) << ran.err;
  EXPECT_NE(ran.err.find("--report-only writes the report alone"), std::string::npos) << ran.err;
  EXPECT_TRUE(scratch.names("out").empty());
}

// A page mailed or moved still names its input: as an absolute path, with the
// program and the options that made it.
TEST(ReportOption, PageNamesItsInputAbsolutelyAndTheOptions) {
  Scratch scratch;
  // A copy in the scratch folder lets the input be given by a bare relative name, so that an
  // absolute path in the page must have been worked out by the program.
  std::filesystem::copy_file(Data + "/small.mzML", scratch.file("small.mzML"));
  const Ran ran = runQuillon(scratch, {"small.mzML", "-ms2", "--report", "--min-peaks", "10", "-o", "out"});
  ASSERT_EQ(ran.status, 0) << ran.err;
  const std::string page = readFile(scratch.file("out/small.qc.html"));
  // canonical also resolves symbolic links, so the page has to show the resolved path even where
  // the scratch folder is reached through a link.
  const std::string absolute = std::filesystem::canonical(scratch.file("small.mzML")).string();
  EXPECT_NE(page.find("<td data-field=\"file\">" + absolute + "</td>"), std::string::npos) << absolute;
  // The options are expected in the order they were given. The search text ends before "-o out",
  // so the test leaves open whether that part is shown.
  EXPECT_NE(page.find(std::string("Written by ") + ProgramName + " while converting " + absolute + " with -ms2 --report --min-peaks 10"),
            std::string::npos);
  EXPECT_NE(readFile(scratch.file("out/small.mzQC")).find("\"location\": \"file://" + absolute + "\""), std::string::npos);
}

TEST(ReportOption, ReportOnlyWithKindsWritesNoSpectrumFile) {
  Scratch scratch;
  // With kinds given as well, --report-only still wins: the listing is the same as in the test
  // without kinds.
  const Ran ran =
      runQuillon(scratch, {Data + "/fixture_zoom_srm.mzML", "-ms1", "-ms2", "-msmat", "--report-only", "-o", "out"});
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(scratch.names("out"), (std::vector<std::string>{"fixture_zoom_srm.mzQC", "fixture_zoom_srm.qc.html"}));
}

// What goes wrong with the report leaves it out with a warning; the spectra are
// written as without it: a TIC no axis can hold, a disk that takes no page.
TEST(ReportOption, AReportProblemNeverCostsTheSpectra) {
  Scratch scratch;
  std::string text = readFile(Data + "/small.mzML");
  const std::string tic = "value=\"1.5245068e07\"";  // the first MS1 scan's, replaced by one as long
  ASSERT_NE(text.find(tic), std::string::npos);
  // The value is just below the largest double, about 1.797e308, so it still reads as a finite
  // number, yet an axis has no room above it. Keeping the length leaves all later bytes where they
  // were, and with them any offsets an index in the file holds.
  text.replace(text.find(tic), tic.size(), "value=\"1.700000e308\"");
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before a run reads it.
  std::ofstream(scratch.file("huge.mzML"), std::ios::binary) << text;
  std::filesystem::copy_file(Data + "/small.mzML", scratch.file("small.mzML"));
  // The name to fail on contains "out-small", the folder put together in the loop from the case's
  // base name, so the two must change together. The ASan options let a sanitized program start
  // although another library is loaded ahead of its runtime, and turn the leak check off.
  const std::vector<std::string> shim = {"LD_PRELOAD=" + std::string(QUILLON_FULL_DISK_SHIM),
                                         "QUILLON_TEST_FULL_NAME=/out-small/.small.qc.html.", "QUILLON_TEST_FULL_AFTER=0",
                                         "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"};
  struct Case {
    const char* base;
    std::vector<std::string> env;
    bool reportWritten;
    // Looked for in the page when one is written, otherwise in the error output.
    const char* says;
  } cases[] = {
      {"huge", {}, true, "values of 1 scan not drawn"},
      {"small", shim, false, "small.mzML: quality-control report not written: Cannot write"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base);
    const std::string input = std::string(c.base) + ".mzML";
    // This run without a report, and without the case's environment, gives the files to compare
    // with. Both cases can share "plain" because their base names differ.
    ASSERT_EQ(runQuillon(scratch, {input, "-ms1", "-ms2", "-o", "plain"}).status, 0);
    // A folder for each case keeps the count at the end to that case's own files.
    const std::string out = "out-" + std::string(c.base);
    const Ran ran = runQuillon(scratch, {input, "-ms1", "-ms2", "--report", "-o", out}, c.env);
    EXPECT_EQ(ran.status, 0) << ran.err;
    for (const char* kind : {".ms1", ".ms2"}) {
      const std::string name = c.base + std::string(kind);
      // Two missing or empty files would compare equal, so the plain one must have content first.
      EXPECT_FALSE(readFile(scratch.file("plain/" + name)).empty());
      // EXPECT_TRUE on the comparison prints just the name on a failure, where EXPECT_EQ would
      // print both whole files.
      EXPECT_TRUE(readFile(scratch.file(out + "/" + name)) == readFile(scratch.file("plain/" + name))) << name;
    }
    const std::string page = readFile(scratch.file(out + "/" + c.base + ".qc.html"));
    EXPECT_EQ(!page.empty(), c.reportWritten);
    EXPECT_NE((c.reportWritten ? page : ran.err).find(c.says), std::string::npos) << ran.err;
    // The summary may name the page only if it was written. The failed case must not show "report:
    // out-small".
    EXPECT_EQ(ran.err.find("report: " + out) != std::string::npos, c.reportWritten) << ran.err;
    EXPECT_EQ(scratch.names(out).size(), c.reportWritten ? 4u : 2u) << "the page and its mzQC file, or neither";
  }
}

}  // namespace
}  // namespace quillon
