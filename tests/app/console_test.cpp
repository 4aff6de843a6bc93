// The quillon executable in command-line mode, end to end: every spectrum of every
// output form read back and checked against the input read through the reader.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "app/command_line.h"
#include "base/version.h"
#include "console_support.h"
#include "raw/raw_file_reader.h"
#include "raw/scan_kind.h"

namespace quillon::console_test {
namespace {

const std::string Data = QUILLON_TEST_DATA;
constexpr double Proton = 1.00727649;

// Ties a scan kind to its file extension and to the code word at the start of a binary file.
// Compressed files carry the code plus one, so ms1 has 1 and 2, and ms2 has 3 and 4.
struct Kind {
  ScanKind kind;
  const char* extension;  // without the form letter
  std::int32_t binaryCode;
};
constexpr Kind Kinds[] = {{ScanKind::Ms1, "ms1", 1}, {ScanKind::Ms2, "ms2", 3}, {ScanKind::Ms3, "ms3", 3},
                          {ScanKind::Zs, "zs", 1},   {ScanKind::Uzs, "uzs", 1}, {ScanKind::Srm, "srm", 3}};

// The letter stands directly before the extension: base "small" with "b" and "ms1" gives
// small.bms1. Text files have no letter.
struct Form {
  const char* name;
  std::vector<std::string> flags;
  const char* letter;
  bool binary;
  bool compressed;
};
const Form Forms[] = {{"text", {}, "", false, false},
                      {"binary", {"-b"}, "b", true, false},
                      {"compressed", {"-b", "-c"}, "c", true, true}};

// What the default settings make of each scan, worked out from the input alone.
struct Expected {
  int scan;
  double rt;
  double precursor;
  // Filled for MS2 and MS3 alone. For the other kinds it stays empty, and the files must then hold
  // no charges either.
  std::vector<std::pair<int, double>> charges;
  PeakArray peaks;  // inside the default m/z window 0..2000
};

std::vector<std::pair<int, double>> candidateCharges(double precursor) {
  std::vector<std::pair<int, double>> out;
  for (int z = 1; z <= 3; ++z) {
    // Takes the mass for charge z with one proton left on. A precursor of 500 gives 500 for z = 1,
    // about 998.99 for z = 2 and about 1497.99 for z = 3. The limits are exclusive, so z = 1 drops
    // out and two candidates remain.
    const double mh = z * precursor - (z - 1) * Proton;
    if (700 < mh && mh < 4000) out.emplace_back(z, mh);
  }
  return out;
}

// Scans are numbered from 1, and the result keeps their order, which checkConversion relies on
// when it pairs spectra by index.
std::vector<Expected> expectedSpectra(RawFileReader& reader, ScanKind kind) {
  std::vector<Expected> out;
  PeakArray peaks;
  for (int scan = 1; scan <= reader.scanCount(); ++scan) {
    const ScanInfo info = classifyScan(reader, scan, {});
    if (info.kind != kind) continue;
    reader.peakList(scan, peaks);
    Expected e{scan, reader.retentionTime(scan), info.precursorMz, {}, {}};
    if (kind == ScanKind::Ms2 || kind == ScanKind::Ms3) {
      e.charges = candidateCharges(info.precursorMz);
      // The peak count is tested before the m/z window is applied. A scan with 80 peaks, 10 of
      // them above 2000, is kept and yields 70. Other kinds skip this test, so even a scan without
      // peaks is expected in their files.
      if (peaks.size() < 75 || e.charges.empty()) continue;
    }
    for (const PeakPoint& p : peaks) {
      // Both ends of the window are inclusive: a peak at exactly 2000 stays.
      if (0 <= p.mz && p.mz <= 2000) e.peaks.push_back(p);
    }
    out.push_back(e);
  }
  return out;
}

// SRM scans have a precursor but no candidate charges, so this set differs from the one that fills
// charges.
bool expectsPrecursor(ScanKind kind) {
  return kind == ScanKind::Ms2 || kind == ScanKind::Ms3 || kind == ScanKind::Srm;
}

// Tolerances are half a unit of the last printed decimal: 0.005 for two decimals and 0.00005 for
// four. The added 1e-9 absorbs floating-point error when a value lies right on a rounding border.
void compareText(const Expected& e, const ReadSpectrum& got, ScanKind kind) {
  EXPECT_EQ(got.hasPrecursor, expectsPrecursor(kind));
  if (expectsPrecursor(kind)) {
    EXPECT_NEAR(got.precursor, e.precursor, 0.005 + 1e-9);
  }
  EXPECT_NEAR(got.retentionTime, e.rt, 0.00005 + e.rt * 1e-6);
  // A fatal assertion leaves this function, which keeps the loop below from indexing past the
  // shorter list. The caller goes on with the next scan.
  ASSERT_EQ(got.charges.size(), e.charges.size());
  for (std::size_t i = 0; i < e.charges.size(); ++i) {
    EXPECT_EQ(got.charges[i].first, e.charges[i].first);
    EXPECT_NEAR(got.charges[i].second, e.charges[i].second, 0.005 + 1e-9);
  }
  ASSERT_EQ(got.mz.size(), e.peaks.size());
  for (std::size_t i = 0; i < e.peaks.size(); ++i) {
    EXPECT_NEAR(got.mz[i], e.peaks[i].mz, 0.00005 + 1e-9) << "peak " << i;
    // Narrowing to float first puts the expected value in single precision, and the relative term
    // below allows for its rounding at large intensities.
    const double intensity = static_cast<float>(e.peaks[i].intensity);
    // A bare "0" is accepted for any intensity below 1, such as 0.4, which the 0.05 tolerance of
    // the other branch would refuse.
    if (got.intensityText[i] == "0") {
      EXPECT_LT(intensity, 1.0) << "peak " << i;
    } else {
      EXPECT_NEAR(got.intensity[i], intensity, 0.05 + std::fabs(intensity) * 1e-6) << "peak " << i;
    }
  }
}

// Binary files hold no rounded text, so m/z and precursor must match exactly. Retention time and
// intensity are stored as floats, hence the narrowing on both sides. Charge masses are calculated
// separately here and may differ by 1e-9.
void compareBinary(const Expected& e, const ReadSpectrum& got, ScanKind kind) {
  EXPECT_EQ(got.precursor, expectsPrecursor(kind) ? e.precursor : 0.0);
  EXPECT_EQ(static_cast<float>(got.retentionTime), static_cast<float>(e.rt));
  ASSERT_EQ(got.charges.size(), e.charges.size());
  for (std::size_t i = 0; i < e.charges.size(); ++i) {
    EXPECT_EQ(got.charges[i].first, e.charges[i].first);
    EXPECT_NEAR(got.charges[i].second, e.charges[i].second, 1e-9);
  }
  ASSERT_EQ(got.mz.size(), e.peaks.size());
  for (std::size_t i = 0; i < e.peaks.size(); ++i) {
    EXPECT_EQ(got.mz[i], e.peaks[i].mz) << "peak " << i;
    EXPECT_EQ(static_cast<float>(got.intensity[i]), static_cast<float>(e.peaks[i].intensity)) << "peak " << i;
  }
}

// The input is read once in this process, and the same expected lists are then held against all
// three forms. The path must be absolute, since runQuillon changes into the scratch folder before
// it starts the program.
void checkConversion(const std::string& input, const std::string& base, std::size_t minimumSpectra) {
  std::unique_ptr<RawFileReader> reader = makeRawFileReader();
  reader->openFile(input);
  std::vector<std::vector<Expected>> expectedByKind;
  // The lists are built in the order of Kinds, because the loop below uses one index for both.
  for (const Kind& kind : Kinds) expectedByKind.push_back(expectedSpectra(*reader, kind.kind));
  reader->closeFile();
  for (const Form& form : Forms) {
    SCOPED_TRACE(form.name);
    // A new folder for each form keeps the count of files below from including those of an earlier
    // form.
    Scratch scratch;
    std::vector<std::string> args = {input, "-ms1", "-ms2", "-ms3", "-zs", "-uzs", "-srm", "-path", "out"};
    args.insert(args.end(), form.flags.begin(), form.flags.end());
    const Ran ran = runQuillon(scratch, args);
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.out, "");
    // Six switches must give six files, even where the input has no scan of a kind.
    EXPECT_EQ(scratch.names("out").size(), 6u);
    std::size_t total = 0;
    for (std::size_t k = 0; k < std::size(Kinds); ++k) {
      const Kind& kind = Kinds[k];
      const std::string name = scratch.file("out/" + base + "." + form.letter + kind.extension);
      SCOPED_TRACE(name);
      std::int32_t code = 0;
      const std::vector<ReadSpectrum> got =
          form.binary ? readBinarySpectra(name, form.compressed, &code) : readTextSpectra(name);
      if (form.binary) {
        EXPECT_EQ(code, kind.binaryCode + (form.compressed ? 1 : 0));
      }
      const std::vector<Expected>& expected = expectedByKind[k];
      // Equal sizes are required before expected[i] is read in the loop.
      ASSERT_EQ(got.size(), expected.size());
      total += got.size();
      for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE("scan " + std::to_string(expected[i].scan));
        EXPECT_EQ(got[i].first, expected[i].scan);
        EXPECT_EQ(got[i].last, expected[i].scan);
        form.binary ? compareBinary(expected[i], got[i], kind.kind)
                    : compareText(expected[i], got[i], kind.kind);
      }
    }
    // Without this lower limit the test would pass if the reader and the program both found no
    // scans at all.
    EXPECT_GE(total, minimumSpectra);
  }
}

TEST(Console, ConvertsSmallMzmlInEveryForm) { checkConversion(Data + "/small.mzML", "small", 48); }

TEST(Console, ConvertsZoomUltraZoomAndSrmScans) {
  checkConversion(Data + "/fixture_zoom_srm.mzML", "fixture_zoom_srm", 6);
}

TEST(Console, UsageVersionAndRegistration) {
  Scratch scratch;
  Ran ran = runQuillon(scratch, {"-h"});
  EXPECT_EQ(ran.status, 0);
  EXPECT_EQ(ran.out, UsageText);
  ran = runQuillon(scratch, {"--version"});
  EXPECT_EQ(ran.status, 0);
  EXPECT_EQ(ran.out, std::string("Quillon version ") + Version + "\n");
  ran = runQuillon(scratch, {"-RegServer"});
  EXPECT_EQ(ran.status, 0);
  EXPECT_NE(ran.err.find("not needed"), std::string::npos);
  // The unknown option is still reported, although the run stops with status 2. That status means
  // nothing could be started, while a conversion that fails gives 1.
  ran = runQuillon(scratch, {"-ms1", "-bogus"});
  EXPECT_EQ(ran.status, 2);  // no input file
  EXPECT_EQ(ran.out, "");
  EXPECT_NE(ran.err.find("-bogus"), std::string::npos);
}

TEST(Console, NoArgumentsAndNoDisplayGiveTheUsageInsteadOfAWindow) {
  Scratch scratch;
  // runQuillon is not used here because it sets QT_QPA_PLATFORM=none. This case needs the variable
  // to be absent.
  const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " +
                              test_support::programCommand() + " >'" + scratch.file("out.log") +
                              "' 2>/dev/null </dev/null";
  const int raw = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 2);
  EXPECT_EQ(readFile(scratch.file("out.log")), UsageText);
}

TEST(Console, MissingInputFailsWithoutOutput) {
  Scratch scratch;
  const Ran ran = runQuillon(scratch, {"nothere.mzML", "-ms1", "-path", "out"});
  EXPECT_EQ(ran.status, 1);
  EXPECT_NE(ran.err.find("nothere.mzML"), std::string::npos) << ran.err;
  EXPECT_TRUE(scratch.names("out").empty());
}

TEST(Console, MalformedFileInTheMiddleOfABatch) {
  Scratch scratch;
  std::filesystem::copy_file(Data + "/fixture_zoom_srm.mzML", scratch.file("a.mzML"));
  std::filesystem::copy_file(Data + "/fixture_zoom_srm.mzML", scratch.file("c.mzML"));
  const std::string whole = readFile(Data + "/small.mzML");
  // Half of the file breaks off in the middle of the XML. The temporary stream is closed at the
  // end of the statement, so the data is on disk before the program starts.
  std::ofstream(scratch.file("bad.mzML"), std::ios::binary) << whole.substr(0, whole.size() / 2);
  std::filesystem::create_directory(scratch.file("out"));
  // An earlier result is planted under the name that the failing file would write to.
  std::ofstream(scratch.file("out/bad.ms1")) << "earlier\n";

  const Ran ran = runQuillon(scratch, {"a.mzML", "bad.mzML", "c.mzML", "-ms1", "-ms2", "-path", "out"});

  EXPECT_EQ(ran.status, 1);
  EXPECT_NE(ran.err.find("bad.mzML"), std::string::npos) << ran.err;
  // bad.ms1 is the planted file, and there is no bad.ms2 or other leftover from the failed input.
  // The presence of c.ms1 and c.ms2 shows that the batch went on after the failure.
  EXPECT_EQ(scratch.names("out"), (std::vector<std::string>{"a.ms1", "a.ms2", "bad.ms1", "c.ms1", "c.ms2"}));
  EXPECT_EQ(readFile(scratch.file("out/bad.ms1")), "earlier\n");
  EXPECT_EQ(readTextSpectra(scratch.file("out/c.ms1")).size(), 1u);
}

// A run that writes an MGF or an mzML says so on the file's line, not "no
// spectrum output".
TEST(Console, TheFilesLineCountsTheMgfAndMzmlSpectra) {
  Scratch scratch;
  const struct {
    std::vector<std::string> options;
    const char* line;
  } cases[] = {
      {{"--mzml"}, ": mzML 48 written\n"},
      {{"--mgf"}, ": MGF 34 written\n"},
      {{"-ms2", "--mgf", "--mzml"}, ": kept MS2 34; MGF 34 written; mzML 48 written\n"},
  };
  int run = 0;
  for (const auto& c : cases) {
    // The counter gives each run its own folder, out0 to out2, so that no run meets the files of
    // the one before.
    std::vector<std::string> args = {Data + "/small.RAW", "-path", "out" + std::to_string(run++)};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const Ran ran = runQuillon(scratch, args);
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_NE(ran.err.find(c.line), std::string::npos) << ran.err;
    EXPECT_EQ(ran.err.find("no spectrum output"), std::string::npos) << ran.err;
  }
}

TEST(Console, RefusedBinSizeMarksTheFileFailedOnItsOwnLine) {
  Scratch scratch;
  const Ran ran = runQuillon(scratch, {Data + "/fixture_zoom_srm.mzML", "-ms1", "-msmat", "-bin_size", "0.3",
                                       "-path", "out"});
  EXPECT_EQ(ran.status, 1);
  EXPECT_NE(ran.err.find("[1/1] fixture_zoom_srm.mzML failed in "), std::string::npos) << ran.err;
  // The failure must replace the success wording on the progress line, not follow it.
  EXPECT_EQ(ran.err.find(" done in "), std::string::npos) << ran.err;
  EXPECT_NE(ran.err.find(": FAILED in "), std::string::npos) << ran.err;
  // The MS1 file is kept although the file counts as failed, and no MSMAT file remains.
  EXPECT_EQ(scratch.names("out"), std::vector<std::string>{"fixture_zoom_srm.ms1"});
}

TEST(Console, UnwritableOutputFolderFails) {
  Scratch scratch;
  // A regular file named plain makes it impossible to create the folder plain/out, whatever the
  // user's rights are.
  std::ofstream(scratch.file("plain")) << "a file, not a folder\n";
  const Ran ran = runQuillon(scratch, {Data + "/fixture_zoom_srm.mzML", "-ms1", "-path", "plain/out"});
  EXPECT_EQ(ran.status, 1);
  EXPECT_NE(ran.err.find("plain/out"), std::string::npos) << ran.err;
  EXPECT_EQ(scratch.names(""), std::vector<std::string>{"plain"});
}

}  // namespace
}  // namespace quillon::console_test
