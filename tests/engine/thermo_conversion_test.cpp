// Converting a Thermo RAW file through the native reader gives the same spectrum
// files as converting its reference mzML conversion; the RAW file's own trailer
// values (charge state, conversion parameters) reach the outputs.
#include <gtest/gtest.h>

#include <array>
#include <clocale>
#include <sstream>
#include <string>
#include <vector>

#include "engine/conversion_run.h"
#include "msmat_test_support.h"
#include "raw/raw_file_reader.h"

namespace quillon {
namespace {

using msmat_test::readFile;
using msmat_test::ScratchDir;

const std::string DataDir = QUILLON_TEST_DATA;

void convert(const std::string& input, const ConversionSettings& settings, const ScratchDir& dir) {
  const FileOutcome file = msmat_test::convertInto(input, settings, dir);
  ASSERT_TRUE(file.converted) << file.error;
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

// Under a locale that writes decimal commas (as the dialog runs, with the
// user's locale) every output byte stays as under "C": in the RAW reader's
// filter lines a comma would turn precursor 810.79 into 810.
TEST(ThermoConversion, DecimalCommaLocaleChangesNoOutputByte) {
  ConversionSettings settings;
  settings.outputMs1 = 1;
  settings.outputMs2 = 1;
  settings.outputMs3 = 1;
  ScratchDir plainLocale("locale_c"), commaLocale("locale_de");
  for (const char* input : {"/small.RAW", "/small.mzML", "/small2.RAW"}) convert(DataDir + input, settings, plainLocale);
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "locale de_DE.UTF-8 is not installed";
  for (const char* input : {"/small.RAW", "/small.mzML", "/small2.RAW"}) convert(DataDir + input, settings, commaLocale);
  std::setlocale(LC_ALL, "C");
  for (const char* name : {"small.ms1", "small.ms2", "small2.ms1", "small2.ms2", "small.ms3"}) {
    SCOPED_TRACE(name);
    const std::string plain = readFile(plainLocale.path() / name);
    EXPECT_FALSE(plain.empty());
    EXPECT_TRUE(plain == readFile(commaLocale.path() / name));
  }
}

// A triple-quadrupole file: every scan is an SRM spectrum with its precursor and
// one peak per transition; nothing goes to the other outputs.
TEST(ThermoConversion, TripleQuadSrmScansFillTheSrmFile) {
  ConversionSettings settings;
  settings.outputMs1 = 1;
  settings.outputMs2 = 1;
  settings.outputSrm = 1;
  ScratchDir dir("thermo_srm");
  convert(DataDir + "/raw/Blank04_29Mar17_Smeagol.raw", settings, dir);
  const auto srm = lines(readFile(dir.path() / "Blank04_29Mar17_Smeagol.srm"), false);
  std::size_t spectra = 0;
  for (const std::string& line : srm) spectra += line.rfind("S\t", 0) == 0;
  EXPECT_EQ(spectra, 4330u);
  const std::vector<std::string> first(srm.begin() + 5, srm.begin() + 13);
  EXPECT_EQ(first, (std::vector<std::string>{"S\t1\t1\t526.26", "I\tRTime\t15.3003", "I\tBPI\t2.17",
                                             "I\tBPM\t637.2610", "I\tTIC\t4.19", "637.2610 2.2", "750.3450 1",
                                             "938.4249 1"}));
  for (const char* other : {"Blank04_29Mar17_Smeagol.ms1", "Blank04_29Mar17_Smeagol.ms2"})
    EXPECT_EQ(lines(readFile(dir.path() / other), false).size(), 5u) << other;  // header only
}

}  // namespace
}  // namespace quillon
