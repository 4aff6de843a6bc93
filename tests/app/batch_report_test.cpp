// The mzQC file beside each report, checked against the mzQC schema and the
// PSI-MS vocabulary by an independent script, and the batch page: one row per
// run holding the values of its mzQC file, the same whether built at the end of
// a conversion or from a folder's mzQC files.
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cmath>
#include <map>
#include <nlohmann/json.hpp>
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
// The order differs from the order of acquisition, so the page test can tell sorted rows from rows
// left in input order.
const std::vector<std::string> Inputs = {Data + "/small.RAW", Data + "/raw/Exploris_DIA_16mzst.raw",
                                         Data + "/raw/Blank04_29Mar17_Smeagol.raw"};
// The input names without folder and extension. Outputs are named after them, so an entry changed
// in Inputs must be changed here too.
const std::vector<std::string> Bases = {"small", "Exploris_DIA_16mzst", "Blank04_29Mar17_Smeagol"};

// `extra` goes last and may hold options or further inputs: {"-j", "3"} still converts three
// files, while the path of a fourth file makes it four. `out` is relative to the scratch folder,
// where the tests read the results back.
Ran convertAll(const Scratch& scratch, const std::string& out, const std::vector<std::string>& extra = {}) {
  std::vector<std::string> args = Inputs;
  args.insert(args.end(), {"-ms2", "--report", "-o", out});
  args.insert(args.end(), extra.begin(), extra.end());
  return runQuillon(scratch, args);
}

TEST(BatchReport, EveryMzqcFileIsValidAndSpeaksPsiMs) {
  Scratch scratch;
  const Ran ran = convertAll(scratch, "out", {Data + "/raw/Stellar_DDA.raw"});
  ASSERT_EQ(ran.status, 0) << ran.err;
  // The script takes the schema, the vocabulary and then the files to check, in that order. The
  // single quotes keep a path with blanks one shell word.
  std::string command = "python3 '" + std::string(QUILLON_CHECK_MZQC) + "' '" + Data + "/standards/mzqc_schema.json' '" +
                        Data + "/standards/psi-ms.obo'";
  for (const std::string& base : Bases) command += " '" + scratch.file("out/" + base + ".mzQC") + "'";
  // This input came in through `extra` and is not in Bases, so it is added by hand. It brings the
  // count expected below to four.
  command += " '" + scratch.file("out/Stellar_DDA.mzQC") + "'";
  command += " >'" + scratch.file("check.log") + "' 2>&1";
  const int status = std::system(command.c_str());
  EXPECT_EQ(status, 0) << readFile(scratch.file("check.log"));
  // The exit status alone would not show that every file was looked at; the count in the log does.
  EXPECT_NE(readFile(scratch.file("check.log")).find("4 files checked, 0 problems"), std::string::npos);
  // The run's numbers: its MS1 and MS2 counts are those the page shows.
  const nlohmann::json small = nlohmann::json::parse(readFile(scratch.file("out/small.mzQC")));
  const nlohmann::json& run = small["mzQC"]["runQualities"][0];
  EXPECT_EQ(run["metadata"]["inputFiles"][0]["name"], "small.RAW");
  EXPECT_EQ(run["metadata"]["inputFiles"][0]["fileFormat"]["accession"], "MS:1000563");
  EXPECT_EQ(run["metadata"]["analysisSoftware"][0]["version"], Version);
  // Keyed by accession, so the checks below don't depend on the order of the metrics in the file.
  // A missing accession makes at() throw, which fails the test.
  std::map<std::string, nlohmann::json> metrics;
  for (const nlohmann::json& m : run["qualityMetrics"]) metrics[m["accession"]] = m["value"];
  EXPECT_EQ(metrics.at("MS:4000059"), 14);
  EXPECT_EQ(metrics.at("MS:4000060"), 34);
  EXPECT_EQ(metrics.at("MS:4000183").size(), 4u) << "the TIC's quartiles";
  EXPECT_FALSE(metrics.count("MS:4000063")) << "an ion trap of 2005 gives no charge";
  // Stellar_DDA gives its precursors' charges: 55 at 2+, 5 at 3+.
  const nlohmann::json stellar = nlohmann::json::parse(readFile(scratch.file("out/Stellar_DDA.mzQC")));
  for (const nlohmann::json& m : stellar["mzQC"]["runQualities"][0]["qualityMetrics"]) {
    if (m["accession"] != "MS:4000063") continue;
    EXPECT_EQ(m["value"]["MS:1000041"], (std::vector<int>{1, 2, 3, 4, 5}));
    // One fraction per charge 1 to 5 of the row above: 55 + 5 = 60 precursors, so 2+ holds 55/60
    // and 3+ holds 5/60. The comparison is exact, so the file must carry enough digits to read
    // back the same doubles.
    EXPECT_EQ(m["value"]["UO:0000191"], (std::vector<double>{0, 55.0 / 60, 5.0 / 60, 0, 0}));
  }
}

// NaN stands for a metric the file does not hold. It equals nothing, itself included, so a missing
// value fails an EXPECT_EQ instead of passing as 0.
double metric(const nlohmann::json& doc, const std::string& accession) {
  for (const nlohmann::json& m : doc["mzQC"]["runQualities"][0]["qualityMetrics"])
    if (m["accession"] == accession) return m["value"].get<double>();
  return std::nan("");
}

TEST(BatchReport, PageOfThreeRunsHoldsTheirMzqcValuesAndReportSetGivesTheSame) {
  for (const std::vector<std::string>& jobs : {std::vector<std::string>{}, std::vector<std::string>{"-j", "3"}}) {
    SCOPED_TRACE(jobs.empty() ? "one job" : "three jobs");
    Scratch scratch;
    const Ran ran = convertAll(scratch, "out", jobs);
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_NE(ran.err.find("batch report: out/quillon-batch.qc.html"), std::string::npos) << ran.err;
    const std::string html = readFile(scratch.file("out/quillon-batch.qc.html"));
    pugi::xml_document page;
    // The page is parsed as XML, so it must be well formed, with every element closed, for the
    // XPath queries below to work.
    ASSERT_EQ(page.load_string(html.c_str()).status, pugi::status_ok);
    const pugi::xpath_node_set rows = page.select_nodes("//tr[@data-run]");
    // An ASSERT, because rows[2] is read further down.
    ASSERT_EQ(rows.size(), 3u);
    for (const pugi::xpath_node& r : rows) {
      const pugi::xml_node row = r.node();
      const std::string base = row.attribute("data-run").value();
      SCOPED_TRACE(base);
      // The row itself names the mzQC file it is compared with, so this loop holds for any row
      // order.
      const nlohmann::json doc = nlohmann::json::parse(readFile(scratch.file("out/" + base + ".mzQC")));
      EXPECT_STREQ(row.select_node("td[@data-field='file']/*").node().attribute("href").value(), (base + ".qc.html").c_str());
      const double seconds = metric(doc, "MS:4000053");
      // Exact equality again: the page must print the value with enough digits, and compute it as
      // here. In the rate below, count * 60 / seconds can differ in the last bit from count /
      // (seconds / 60).
      EXPECT_EQ(row.select_node("td[@data-field='duration']").node().attribute("data-value").as_double(), seconds / 60);
      EXPECT_EQ(row.select_node("td[@data-field='ms2-rate']").node().attribute("data-value").as_double(),
                metric(doc, "MS:4000060") * 60 / seconds);
      const double cycle = metric(doc, "MS:4000192");
      if (std::isnan(cycle)) {
        // Compared as text, since two NaN values never compare equal.
        EXPECT_STREQ(row.select_node("td[@data-field='cycle-time']").node().attribute("data-value").value(), "NaN");
      } else {
        EXPECT_EQ(row.select_node("td[@data-field='cycle-time']").node().attribute("data-value").as_double(), cycle);
      }
      // Relies on the acquisition time being the first file property; another property put before
      // it breaks this check.
      const std::string acquired = doc["mzQC"]["runQualities"][0]["metadata"]["inputFiles"][0]["fileProperties"][0]["value"];
      EXPECT_STREQ(row.select_node("td[@data-field='acquired']").node().child_value(), acquired.c_str());
    }
    // Rows in order of acquisition: 2005, 2017, 2025.
    EXPECT_STREQ(rows[0].node().attribute("data-run").value(), "small");
    // Exploris is second in Inputs but last here, which input order would not give.
    EXPECT_STREQ(rows[2].node().attribute("data-run").value(), "Exploris_DIA_16mzst");
    // The workflow's last step: the same page from the folder's mzQC files alone.
    std::filesystem::rename(scratch.file("out/quillon-batch.qc.html"), scratch.file("direct.html"));
    // The first page was moved away, so the file read below can only come from this run; otherwise
    // the old page would be compared with itself.
    const Ran set = runQuillon(scratch, {"--report-set", "out"});
    EXPECT_EQ(set.status, 0) << set.err;
    EXPECT_EQ(readFile(scratch.file("out/quillon-batch.qc.html")), html);
  }
}

TEST(BatchReport, ReportSetNamesWhatItCannotRead) {
  Scratch scratch;
  ASSERT_EQ(runQuillon(scratch, {Data + "/small.RAW", "-ms2", "--report", "-o", "out"}).status, 0);
  EXPECT_FALSE(std::filesystem::exists(scratch.file("out/quillon-batch.qc.html"))) << "one input: its own page is enough";
  // JSON cut off before its value. The temporary stream closes at the end of this statement, so
  // the file is complete before the program reads it.
  std::ofstream(scratch.file("out/broken.mzQC")) << "{\"mzQC\": ";
  const Ran set = runQuillon(scratch, {"--report-set", "out"});
  // The status reports the file left out, although the page is still written with the one readable
  // run.
  EXPECT_EQ(set.status, 1);
  EXPECT_NE(set.err.find("out/broken.mzQC: not a JSON file; left out of the batch page"), std::string::npos) << set.err;
  pugi::xml_document page;
  ASSERT_EQ(page.load_string(readFile(scratch.file("out/quillon-batch.qc.html")).c_str()).status, pugi::status_ok);
  EXPECT_EQ(page.select_nodes("//tr[@data-run]").size(), 1u);
  // The mzQC files lie one level down in out, so this also shows that subfolders are not searched.
  const Ran none = runQuillon(scratch, {"--report-set", "."});
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.err.find("no mzQC file of a run in the folder"), std::string::npos) << none.err;
}

// A page that cannot take its place says why, and leaves no temporary; the
// temporary of a run killed before it renamed its page goes with the next page.
TEST(BatchReport, APageThatCannotBeWrittenSaysWhyAndLeavesNothing) {
  Scratch scratch;
  ASSERT_EQ(runQuillon(scratch, {Data + "/small.RAW", "-ms2", "--report", "-o", "out"}).status, 0);
  // The number in the name is a process id. This one is above the largest Linux gives out, so its
  // owner cannot be running.
  const std::string stale = "out/.quillon-batch.qc.html.quillon-tmp-99999999-page";
  const std::string live = "out/.quillon-batch.qc.html.quillon-tmp-1-page";  // pid 1 always runs
  for (const std::string& name : {stale, live}) std::ofstream(scratch.file(name)) << "left behind\n";
  // A file cannot be renamed over a folder, so this blocks the page even for root, which file
  // permissions would not.
  std::filesystem::create_directory(scratch.file("out/quillon-batch.qc.html"));
  const Ran refused = runQuillon(scratch, {"--report-set", "out"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("batch report not written: cannot write out/quillon-batch.qc.html: "),
            std::string::npos)
      << refused.err;
  // A colon followed directly by the line end would be a message without its cause.
  EXPECT_EQ(refused.err.find("quillon-batch.qc.html: \n"), std::string::npos) << "the cause is given";
  std::filesystem::remove(scratch.file("out/quillon-batch.qc.html"));
  ASSERT_EQ(runQuillon(scratch, {"--report-set", "out"}).status, 0);
  EXPECT_FALSE(std::filesystem::exists(scratch.file(stale)));
  EXPECT_TRUE(std::filesystem::exists(scratch.file(live)));
  // Collects the names rather than a count, so that a failure shows which files were left.
  std::string hidden;
  for (const auto& entry : std::filesystem::directory_iterator(scratch.file("out"))) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(".quillon-batch") && name != ".quillon-batch.qc.html.quillon-tmp-1-page") hidden += name + " ";
  }
  EXPECT_EQ(hidden, "");
}

}  // namespace
}  // namespace quillon
