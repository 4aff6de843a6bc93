// A negative precision (the command line passes any value) behaves as "%.*f" does:
// as if no precision were given, that is six decimals.
#include <gtest/gtest.h>

#include "spectra/number_format.h"
#include "spectra/spectrum_file_writer.h"
#include "test_files.h"

namespace quillon {
namespace {

using testing::readFile;
using testing::ScratchFolder;

TEST(NegativePrecision, FormatsWithSixDecimals) {
  struct Case {
    double value;
    int decimals;
    const char* text;
  };
  const Case cases[] = {
      {2.5, -1, "2.500000"},
      {123.456, -3, "123.456000"},
      {-0.0078125, -1, "-0.007813"},  // the tie still rounds away from zero
      {1e21, -2147483647 - 1, "1000000000000000000000.000000"},
  };
  for (const Case& c : cases) EXPECT_EQ(fixedText(c.value, c.decimals), c.text) << c.decimals;
}

TEST(NegativePrecision, PeakLinesUseSixDecimalsForBothFields) {
  ScratchFolder folder;
  Spectrum s;
  s.peaks.push_back({445.120483, 1234.5f});
  s.peaks.push_back({100.25, 0.5f});
  SpectrumCollection c;
  c.addSpectrum(s);
  SpectrumForm form;
  form.mzDecimals = -1;
  form.intensityDecimals = -4;
  SpectrumFileWriter().create(folder.file("x.ms1"), form, c);
  EXPECT_EQ(readFile(folder.file("x.ms1")),
            "S\t0\t0\n"
            "445.120483 1234.500000\n"
            "100.250000 0.500000\n");
}

}  // namespace
}  // namespace quillon
