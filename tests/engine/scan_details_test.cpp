// The details every reader gives of a scan, read from its filter line and
// trailer values, and how the mzML writer names them: activations (EThcD and
// ETciD as ETD with a supplemental activation), FAIMS voltage, windows and the
// parent spectrum.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mzml/mzml_writer.h"
#include "msmat_test_support.h"
#include "mzml_test_support.h"
#include "scripted_run.h"

namespace quillon {
namespace {

using engine_test::ScriptedReader;

// One filter line with the details expected from it. The last row, an empty line, expects zeros,
// no stages and no voltage rather than an error.
struct Case {
  const char* filter;
  int level;
  char polarity;
  bool profile;
  double low, high;
  const char* activations;  // each stage "activation/supplemental@energy", joined by " "
  bool hasCv;
  double cv;
};

// Flattens the precursor stages into one string, so a single comparison checks their number, order
// and content.
std::string stages(const ScanDetails& d) {
  std::string text;
  for (const PrecursorDetails& p : d.precursors) {
    if (!text.empty()) text += ' ';
    // The cast drops the fraction, so 14.96 shows as "14". The slash and the at sign are written
    // even when nothing follows them: cid at 35 without a supplemental activation gives "cid/@35".
    text += p.activation + "/" + p.supplemental + "@" + (p.hasEnergy ? std::to_string(static_cast<int>(p.energy)) : "");
  }
  return text;
}

// Two activations at the same m/z make one stage, as in the etd/hcd row, which keeps the first
// energy; 837.34 and 590.25 make two. The SRM row has two ranges, and its window runs from the
// start of the first, 300.1, to the end of the last, 400.5.
const Case Cases[] = {
    {"FTMS + p ESI Full ms [400.00-2000.00]", 1, '+', true, 400, 2000, "", false, 0},
    {"ITMS - c NSI d Full ms2 810.79@cid35.00 [210.00-1635.00]", 2, '-', false, 210, 1635, "cid/@35", false, 0},
    {"FTMS + p NSI d sa Full ms2 797.1675@etd14.96 797.1675@hcd25.00 [120.0000-1500.0000]", 2, '+', true, 120, 1500,
     "etd/hcd@14", false, 0},
    {"ITMS + c NSI d Full ms3 837.34@cid35.00 590.25@cid35.00 [150.00-1200.00]", 3, '+', false, 150, 1200,
     "cid/@35 cid/@35", false, 0},
    {"FTMS + c NSI cv=-45.00 Full ms2 500.2500@hcd30.00 [100.0000-1000.0000]", 2, '+', false, 100, 1000, "hcd/@30",
     true, -45},
    {"+ c SRM ms2 526.258@cid20.00 [300.100-300.300, 400.000-400.500]", 2, '+', false, 300.1, 400.5, "cid/@20", false, 0},
    {"", 0, 0, false, 0, 0, "", false, 0},
};

TEST(ScanDetails, FilterLinesGiveLevelPolarityModeWindowStagesAndVoltage) {
  ScriptedReader reader;
  std::vector<engine_test::Scan> scans;
  // Row i becomes scan i + 1, with no peaks or trailer values, so what differs between scans comes
  // from the filter line alone.
  for (const Case& c : Cases) scans.push_back({1.5, c.filter, {}, {}, {}});
  reader.files["run.raw"] = scans;
  reader.openFile("run.raw");
  for (std::size_t i = 0; i < std::size(Cases); ++i) {
    const Case& c = Cases[i];
    SCOPED_TRACE(c.filter);
    ScanDetails d;
    reader.scanDetails(static_cast<int>(i) + 1, d);
    EXPECT_EQ(d.nativeId, "scan=" + std::to_string(i + 1));
    EXPECT_EQ(d.filterLine, c.filter);
    EXPECT_EQ(d.msLevel, c.level);
    EXPECT_EQ(d.polarity, c.polarity);
    EXPECT_EQ(d.profile, c.profile);
    EXPECT_DOUBLE_EQ(d.windowLow, c.low);
    EXPECT_DOUBLE_EQ(d.windowHigh, c.high);
    EXPECT_EQ(stages(d), c.activations);
    EXPECT_EQ(d.hasCompensationVoltage, c.hasCv);
    // Checked without a voltage too: the value must then be 0, not left unset.
    EXPECT_DOUBLE_EQ(d.compensationVoltage, c.cv);
    EXPECT_DOUBLE_EQ(d.retentionMinutes, 1.5);
  }
}

// The stored isolation m/z replaces the filter line's rounding of the last
// stage; the trailer gives its charge and monoisotopic m/z.
TEST(ScanDetails, TheLastStageTakesTheStoredValues) {
  class Stored : public ScriptedReader {
   public:
    // Agrees with the filter line's 810.79 only after rounding, so the exact comparison below
    // fails if the rounded value is kept.
    double isolationMz(int) override { return 810.789428710938; }
  } reader;
  reader.files["run.raw"] = {{2.0, "ITMS + c NSI d Full ms2 810.79@cid35.00 [210.00-1635.00]", {},
                              {{"Charge State:", 2}, {"Monoisotopic M/Z:", 810.2881}, {"Ion Injection Time (ms):", 12.5}},
                              {}}};
  reader.openFile("run.raw");
  ScanDetails d;
  reader.scanDetails(1, d);
  // Fatal, because the lines below index the first precursor.
  ASSERT_EQ(d.precursors.size(), 1u);
  EXPECT_DOUBLE_EQ(d.precursors[0].isolationMz, 810.789428710938);
  EXPECT_EQ(d.precursors[0].charge, 2);
  EXPECT_DOUBLE_EQ(d.precursors[0].monoisotopicMz, 810.2881);
  EXPECT_DOUBLE_EQ(d.injectionTime, 12.5);
}

// The activation terms of each stage, the FAIMS voltage and the parent reference as written.
TEST(ScanDetails, TheMzmlWriterNamesActivationsVoltageAndParent) {
  ScriptedReader reader;
  // Scan 1 is the MS1 scan that the first MS2 scan must name as its parent. The two etd scans
  // differ only in the supplemental activation, hcd or cid.
  reader.files["run.raw"] = {
      {1.0, "FTMS + p NSI cv=-45.00 Full ms [400.00-2000.00]", {{500.0, 10.0}}, {}, {}},
      {1.1, "FTMS + p NSI d sa Full ms2 797.1675@etd14.96 797.1675@hcd25.00 [120.0000-1500.0000]", {}, {}, {}},
      {1.2, "FTMS + p NSI d sa Full ms2 797.1675@etd14.96 797.1675@cid25.00 [120.0000-1500.0000]", {}, {}, {}},
      {1.3, "ITMS + c NSI d Full ms2 810.79@pqd35.00 [210.00-1635.00]", {}, {}, {}},
  };
  reader.openFile("run.raw");
  msmat_test::ScratchDir dir("scan_details_mzml");
  const std::string name = (dir.path() / "run.mzML").string();
  {
    // The inner block destroys the writer before the file is read back.
    MzmlWriter writer(OutputTarget(name), MzmlOptions{});
    mzml_test::Spectra spectra(writer);
    MzmlRun run;
    run.id = "run";
    run.sourcePath = "/data/run.raw";
    run.spectrumCount = 4;
    writer.begin(run);
    for (int scan = 1; scan <= 4; ++scan) {
      // Fresh for each scan, so no detail or peak carries over from the one before.
      ScanDetails d;
      PeakArray peaks;
      reader.scanDetails(scan, d);
      reader.peakList(scan, peaks);
      spectra.add(d, peaks);
    }
    writer.finish();
  }
  const std::string text = msmat_test::readFile(name);
  // Cuts out one spectrum by its index, which counts from 0: scan 1 is index 0. The closing quote
  // in the search keeps index 1 from matching 10. If the index is absent, substr throws and the
  // test fails.
  auto spectrum = [&](int index) {
    const std::size_t at = text.find("<spectrum index=\"" + std::to_string(index) + "\"");
    return text.substr(at, text.find("</spectrum>", at) - at);
  };
  EXPECT_NE(spectrum(0).find("name=\"FAIMS compensation voltage\" value=\"-45\" unitCvRef=\"UO\""), std::string::npos);
  const std::string ethcd = spectrum(1);
  // The collision energy is that of the supplemental hcd25.00, not the 14.96 of the etd stage.
  for (const char* term : {"MS:1002631", "MS:1000598", "MS:1002678", "spectrumRef=\"scan=1\"",
                           "name=\"collision energy\" value=\"25\""})
    EXPECT_NE(ethcd.find(term), std::string::npos) << term;
  const std::string etcid = spectrum(2);
  for (const char* term : {"MS:1000598", "MS:1002679"}) EXPECT_NE(etcid.find(term), std::string::npos) << term;
  // This term belongs to the etd and hcd pair alone, so the cid pair must not carry it.
  EXPECT_EQ(etcid.find("MS:1002631"), std::string::npos);
  EXPECT_NE(spectrum(3).find("MS:1000599"), std::string::npos);
  // A scan without peaks is still written, with an array length of 0.
  EXPECT_NE(spectrum(3).find("defaultArrayLength=\"0\""), std::string::npos);
}

}  // namespace
}  // namespace quillon
