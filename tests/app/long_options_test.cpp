// The long options: each read with the rules and messages of its dialog field.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include "app/command_line.h"
#include "app/field_rules.h"

namespace quillon {
namespace {

using Args = std::vector<std::string>;
using S = ConversionSettings;

// One option with a valid value, a boundary value and a value its field refuses.
struct OptionCase {
  // Goes into the expected error text as it stands, so it has to be the name the messages use:
  // another test shows -j reported as --jobs, and a short form like that would not match here.
  const char* option;
  // Compared with the stored setting character by character, so it has to be written as the
  // setting prints: 0600 would be stored as 600 and come back different.
  const char* valid;
  // Not an edge of the range in every row: --mz-max takes -3 to show that a negative number is
  // read as a value and not as an option, and the rows with two words take the other word.
  const char* boundary;
  const char* invalid;
  const char* message;  // the field's message for the invalid value
  // Reads one field of the parsed settings back as text, so that a single loop can serve integers,
  // decimals and word choices.
  std::function<std::string(const S&)> shown;  // the setting as text, to compare with the value given
};

std::string integerText(std::int32_t v) { return std::to_string(v); }

TEST(LongOptions, ValidBoundaryAndInvalidValues) {
  const OptionCase cases[] = {
      {"--min-peaks", "1", "50000", "50001", "Enter an integer between 0 and 50000.",
       [](const S& s) { return integerText(s.ms2MinPeaks); }},
      {"--ms2-min", "600", "0", "-1", "Enter an integer between 0 and 50000.",
       [](const S& s) { return integerText(s.ms2MinMH); }},
      {"--ms2-max", "5000", "50000", "4000.5", "Enter an integer.",
       [](const S& s) { return integerText(s.ms2MaxMH); }},
      {"--mz-min", "150.25", "0", "abc", "Enter a number.", [](const S& s) { return showNumber(s.mzMin); }},
      {"--mz-max", "1800.5", "-3", "12x", "Enter a number.", [](const S& s) { return showNumber(s.mzMax); }},
      {"--rt-min", "1.5", "9999", "10000", "Enter a number between 0 and 9999.",
       [](const S& s) { return showNumber(s.rtMin); }},
      {"--rt-max", "30", "0", "-0.5", "Enter a number between 0 and 9999.",
       [](const S& s) { return showNumber(s.rtMax); }},
      {"--average", "3", "1", "three", "Enter an integer.", [](const S& s) { return integerText(s.averageWidth); }},
      {"--intensity-cutoff", "500", "0", "5e2", "Enter an integer.",
       [](const S& s) { return integerText(s.intensityCutoff); }},
      {"--mz-decimals", "3", "8", "9", "Enter an integer between 0 and 8.",
       [](const S& s) { return integerText(s.mzPrecision); }},
      {"--intensity-decimals", "2", "1", "0", "Enter an integer between 1 and 8.",
       [](const S& s) { return integerText(s.intensityPrecision); }},
      {"--custom-format", "ms2", "ms1", "ms3", "Enter ms1 or ms2.",
       [](const S& s) { return std::string(s.customFileFormat ? "ms2" : "ms1"); }},
      {"--mzml-compress", "none", "zlib", "gzip", "Enter zlib or none.",
       [](const S& s) { return std::string(s.mzmlZlib ? "zlib" : "none"); }},
  };
  for (const OptionCase& c : cases) {
    SCOPED_TRACE(c.option);
    // Settings start afresh for each value, so the boundary value cannot pass on what the valid
    // one left behind.
    for (const char* value : {c.valid, c.boundary}) {
      S s;
      // Valid values are passed as an argument of their own and the invalid one below is joined
      // with an equals sign, so each option is read in both spellings.
      const CommandLine line = parseCommandLine({"run.raw", c.option, value}, s);
      // The streamed text is evaluated only when the check fails, so front() is never called on an
      // empty list.
      EXPECT_TRUE(line.errors.empty()) << line.errors.front();
      EXPECT_EQ(c.shown(s), value);
    }
    S s;
    const std::string before = c.shown(s);
    const CommandLine line = parseCommandLine({"run.raw", std::string(c.option) + "=" + c.invalid}, s);
    // Has to be an ASSERT, because front() on the next line needs an element; a failure here also
    // ends the remaining rows.
    ASSERT_EQ(line.errors.size(), 1u);
    // The message puts a space between name and value even when they were typed with an equals
    // sign: --min-peaks=50001 gives "--min-peaks 50001: Enter an integer between 0 and 50000."
    EXPECT_EQ(line.errors.front(), std::string(c.option) + " " + c.invalid + ": " + c.message);
  }
}

// No case names an input file, and the parser still reports no error. Several cases check a second
// field too: the switch that an option with a value turns on by itself.
TEST(LongOptions, FlagsTextsAndWhatTheyEnable) {
  struct Case {
    Args args;
    std::function<void(const S&)> check;
  };
  const Case cases[] = {
      {{"--charge-from-precursor", "--use-mono-mz", "--allow-charge-above-5", "--charge-screening", "--consider-4",
        "--consider-5"},
       [](const S& s) {
         for (std::int32_t v : {s.chargeFromPrecursor, s.usePrecursorMonoMz, s.allowChargeAbove5, s.chargeScreening,
                                s.considerCharge4, s.considerCharge5})
           EXPECT_EQ(v, 1);
       }},
      {{"--exact-precursor"},
       [](const S& s) {
         // The two precursor choices are separate fields; asking for the exact one must leave the
         // other at 0.
         EXPECT_EQ(s.exactPrecursor, 1);
         EXPECT_EQ(s.usePrecursorMonoMz, 0);
       }},
      {{"--filter", "Full ms2"},
       [](const S& s) {
         EXPECT_EQ(s.filterText, "Full ms2");
         EXPECT_EQ(s.filterTextEnabled, 1);
       }},
      {{"--custom-filter=SRM ms2", "--custom-format", "ms2"},
       [](const S& s) {
         EXPECT_EQ(s.customFilterText, "SRM ms2");
         EXPECT_EQ(s.customFileEnabled, 1);
         // 1 stands for ms2 and 0 for ms1, the mapping the table of the first test also relies on.
         EXPECT_EQ(s.customFileFormat, 1);
       }},
      {{"--average", "5"},
       [](const S& s) {
         EXPECT_EQ(s.averageScans, 1);
         EXPECT_EQ(s.averageWidth, 5);
       }},
      {{"--bin-size=0.5"},
       [](const S& s) {
         // The bin size is kept twice, as typed and as a number, and one option has to fill both.
         // 0.5 has an exact binary form, so plain equality works.
         EXPECT_EQ(s.binSizeText, "0.5");
         EXPECT_EQ(s.binSize, 0.5);
       }},
      {{"--mz-decimals 2"},  // the name and its value in one argument
       [](const S& s) {
         EXPECT_EQ(s.roundMz, 1);
         EXPECT_EQ(s.mzPrecision, 2);
       }},
      {{"--intensity-decimals", "3"},
       [](const S& s) {
         EXPECT_EQ(s.roundIntensity, 1);
         EXPECT_EQ(s.intensityPrecision, 3);
       }},
      {{"-o", "/out"},
       [](const S& s) {
         EXPECT_EQ(s.outputDirectory, "/out");
       }},
      {{"--outdir=/out dir"}, [](const S& s) { EXPECT_EQ(s.outputDirectory, "/out dir"); }},
      {{"--mz-min", "-5"}, [](const S& s) { EXPECT_EQ(s.mzMin, -5.0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    S s;
    const CommandLine line = parseCommandLine(c.args, s);
    EXPECT_TRUE(line.errors.empty());
    // An option the parser did not recognise could leave the error list empty, so the ignored list
    // is checked as well.
    EXPECT_TRUE(line.ignored.empty());
    c.check(s);
  }
}

TEST(LongOptions, MisuseIsAnError) {
  const std::pair<Args, const char*> cases[] = {
      {{"run.raw", "--min-peaks"}, "--min-peaks needs a value: N"},
      {{"run.raw", "--consider-4=1"}, "--consider-4 takes no value"},
      {{"run.raw", "-pMZ", "61"}, "-pMZ 61: at most 60 decimals."},
      {{"run.raw", "-pI 1000000"}, "-pI 1000000: at most 60 decimals."},
      {{"run.raw", "-f", "/nonexistent/list.txt"}, "cannot read the file list /nonexistent/list.txt"},
  };
  for (const auto& [args, message] : cases) {
    SCOPED_TRACE(message);
    S s;
    const CommandLine line = parseCommandLine(args, s);
    ASSERT_EQ(line.errors.size(), 1u);
    // Compares the characters, since one side is a std::string; the whole message has to match,
    // not just a part.
    EXPECT_EQ(line.errors.front(), message);
  }
  // The limit itself is accepted: 60 passes where 61 failed above. -pMZ fills the same mzPrecision
  // as --mz-decimals, which already stops at 8.
  S s;
  EXPECT_TRUE(parseCommandLine({"run.raw", "-pMZ", "60"}, s).errors.empty());
  EXPECT_EQ(s.mzPrecision, 60);
}

TEST(LongOptions, FileListAddsOneInputPerLine) {
  const std::string list = (std::filesystem::temp_directory_path() / "quillon-list-test.txt").string();
  // The unnamed stream closes at the end of this statement, so the list is on disk before it is
  // parsed. It holds a Windows line end, an empty line, a space inside a name and trailing spaces.
  std::ofstream(list) << "a.raw\r\n\n/data/b c.mzML  \n";
  for (const Args& args : {Args{"first.raw", "-f", list}, Args{"first.raw", "--filelist=" + list}}) {
    S s;
    const CommandLine line = parseCommandLine(args, s);
    EXPECT_TRUE(line.errors.empty());
    // Inputs keep their order, the one from the command line first and then the list's. The
    // carriage return, the empty line and the trailing spaces are gone, while the space in "b
    // c.mzML" stays. None of these files has to exist for parsing to succeed.
    EXPECT_EQ(s.rawFiles, (Args{"first.raw", "a.raw", "/data/b c.mzML"}));
  }
  std::filesystem::remove(list);
}

TEST(LongOptions, ClosestKnownOptionForAMisspelling) {
  const std::pair<const char*, const char*> cases[] = {
      {"--min-peak", "--min-peaks"}, {"-msm2", "-ms2"},         {"--ms2-mn", "--ms2-min"},
      {"-pmz", "-pMZ"},              {"--outdri", "--outdir"}, {"--verison", "--version"},
  };
  // Near names compete here: --ms2-mn is one inserted letter from --ms2-min but two edits from
  // --ms2-max. -pmz differs from its option in case alone.
  for (const auto& [typed, closest] : cases) EXPECT_EQ(closestOption(typed), closest) << typed;
}

// One argument may hold an option and its value separated by a space, so a path with " -ms1" in it
// could be taken apart the same way. A path that exists is kept whole.
TEST(LongOptions, AnExistingFileIsNeverCut) {
  const std::string name = (std::filesystem::temp_directory_path() / "quillon run -ms1.mzML").string();
  // The file has to exist before the parser runs, as its existence is what this test depends on.
  std::ofstream(name) << "x";
  S s;
  const CommandLine line = parseCommandLine({name, "-ms2"}, s);
  EXPECT_EQ(s.rawFiles, Args{name});
  // Stays 0 because the "-ms1" inside the file name was not read as an option.
  EXPECT_EQ(s.outputMs1, 0);
  EXPECT_TRUE(line.ignored.empty());
  std::filesystem::remove(name);
}

TEST(LongOptions, HelpListsEveryLongOptionWithItsDefault) {
  const std::string help = longOptionsHelp();
  // Each text is searched for separately, so [75] may stand anywhere in the help, not only beside
  // --min-peaks. The brackets keep it from matching inside a longer number, and the space after
  // --exact-precursor keeps it from matching a longer name. A changed default has to be changed
  // here too.
  for (const char* expected : {"--min-peaks N", "[75]", "--ms2-min N", "[700]", "--ms2-max N", "[4000]",
                               "--rt-max X", "[1000]", "--exact-precursor ", "-o, --outdir DIR",
                               "-f, --filelist FILE", "ExtractorVersion"})
    EXPECT_NE(help.find(expected), std::string::npos) << expected;
}

}  // namespace
}  // namespace quillon
