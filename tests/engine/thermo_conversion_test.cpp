// Converting a Thermo RAW file through the native reader gives the same spectrum
// files as converting its reference mzML conversion; the RAW file's own trailer
// values (charge state, conversion parameters) reach the outputs.
#include <gtest/gtest.h>

#include <array>
#include <sstream>
#include <string>
#include <vector>

#include "engine/conversion_run.h"
#include "msmat_test_support.h"
#include "raw/raw_file_reader.h"

namespace quillon {
namespace {

using msmat_test::readFile;
using msmat_test::RecordingStatus;
using msmat_test::ScratchDir;

const std::string DataDir = QUILLON_TEST_DATA;

void convert(const std::string& input, ConversionSettings settings, const ScratchDir& dir) {
  settings.rawFiles = {input};
  settings.commandLineMode = 1;
  settings.commandLinePathGiven = 1;
  settings.commandLinePath = dir.path().string();
  RecordingStatus status;
  const RunOutcome outcome = runConversion(settings, status);
  ASSERT_EQ(outcome.files.size(), 1u);
  ASSERT_TRUE(outcome.files[0].converted) << outcome.files[0].error;
}

std::vector<std::string> lines(const std::string& text, bool dropConversionParameters) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (dropConversionParameters && (line.rfind("I\tConvA\t", 0) == 0 || line.rfind("I\tConvB\t", 0) == 0))
      continue;
    out.push_back(line);
  }
  return out;
}

TEST(ThermoConversion, SmallRawConvertsLikeItsReferenceMzml) {
  ConversionSettings settings;
  settings.outputMs1 = 1;
  settings.outputMs2 = 1;
  ScratchDir fromRaw("thermo_raw"), fromMzml("thermo_mzml");
  convert(DataDir + "/small.RAW", settings, fromRaw);
  convert(DataDir + "/small.mzML", settings, fromMzml);
  for (const char* name : {"small.ms1", "small.ms2"}) {
    SCOPED_TRACE(name);
    const std::string raw = readFile(fromRaw.path() / name);
    const auto rawLines = lines(raw, true);
    const auto mzmlLines = lines(readFile(fromMzml.path() / name), false);
    ASSERT_GT(rawLines.size(), 1000u);
    ASSERT_EQ(rawLines.size(), mzmlLines.size());
    for (std::size_t i = 0; i < rawLines.size(); ++i)
      ASSERT_EQ(rawLines[i], mzmlLines[i]) << "line " << i + 1;
    // The conversion parameters exist only in the RAW file.
    EXPECT_NE(raw.find("I\tConvA\t107533.0391\nI\tConvB\t-347.4508\n"), std::string::npos);
  }
}

// With charges taken from the precursor (trailer "Charge State:"), small2.RAW's
// scan 2 is +3 and scan 17 is +2.
TEST(ThermoConversion, ChargesFromTheRawTrailer) {
  ConversionSettings settings;
  settings.outputMs2 = 1;
  settings.chargeFromPrecursor = 1;
  settings.ms2MinPeaks = 0;
  settings.ms2MinMH = 0;
  ScratchDir dir("thermo_charges");
  convert(DataDir + "/small2.RAW", settings, dir);
  const auto out = lines(readFile(dir.path() / "small2.ms2"), false);
  std::vector<std::string> zLines;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i].rfind("S\t2\t2\t", 0) == 0 || out[i].rfind("S\t17\t17\t", 0) == 0) {
      std::size_t j = i + 1;
      while (j < out.size() && out[j].rfind("Z\t", 0) != 0 && out[j].rfind("S\t", 0) != 0) ++j;
      ASSERT_LT(j, out.size());
      zLines.push_back(out[j].substr(0, out[j].find('\t', 2)));
    }
  }
  EXPECT_EQ(zLines, (std::vector<std::string>{"Z\t3", "Z\t2"}));
}

}  // namespace
}  // namespace quillon
