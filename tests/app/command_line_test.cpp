// The arguments into the settings.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <functional>

#include "base/version.h"

namespace quillon {
namespace {

// One row of the table: the arguments go to parseCommandLine, and check then gets the filled
// settings and the returned CommandLine. The name is shown when a row fails, but it is also
// compared with two literal strings in the loop below, so renaming either of those rows changes
// which assertions run.
struct LineCase {
  const char* name;
  std::vector<std::string> args;
  std::function<void(const ConversionSettings&, const CommandLine&)> check;
};

using Files = std::vector<std::string>;

TEST(CommandLine, OptionsFillTheSettings) {
  const LineCase cases[] = {
      {"one line with a spaced path",
       {"/My Data/run1.raw -ms2 -pMZ 3"},
       [](const ConversionSettings& s, const CommandLine&) {
         // The token is cut where a space is followed by a hyphen, so the space in "My Data" stays
         // in the path while " -ms2" and " -pMZ 3" become options of their own.
         EXPECT_EQ(s.rawFiles, Files{"/My Data/run1.raw"});
         EXPECT_EQ(s.outputMs2, 1);
         // One option sets two fields: -pMZ 3 turns rounding on and stores 3 as the precision.
         EXPECT_EQ(s.roundMz, 1);
         EXPECT_EQ(s.mzPrecision, 3);
         EXPECT_EQ(s.outputDirectory, "");
       }},
      {"the same as separate arguments",
       {"/My Data/run1.raw", "-ms2", "-pMZ", "3"},
       [](const ConversionSettings& s, const CommandLine&) {
         EXPECT_EQ(s.rawFiles, Files{"/My Data/run1.raw"});
         EXPECT_EQ(s.outputMs2, 1);
         EXPECT_EQ(s.mzPrecision, 3);
       }},
      {"flag followed by a file in one token",
       {"-ms2 /data/run1.raw"},
       [](const ConversionSettings& s, const CommandLine& line) {
         // There is no hyphen after the space, so nothing is cut. The token starts with a hyphen
         // and matches no option as a whole, which leaves -ms2 without effect and puts the full
         // text in ignored.
         EXPECT_TRUE(s.rawFiles.empty());
         EXPECT_EQ(s.outputMs2, 0);
         EXPECT_EQ(line.ignored, Files{"-ms2 /data/run1.raw"});
       }},
      {"two names in one token",
       {"a.raw b.raw -ms1"},
       [](const ConversionSettings& s, const CommandLine&) {
         // Two names in one token count as a single file name with a space in it. Separate files
         // need separate arguments.
         EXPECT_EQ(s.rawFiles, Files{"a.raw b.raw"});
         EXPECT_EQ(s.outputMs1, 1);
       }},
      {"space and hyphen inside a path cut it",
       {"/data/my -file.raw"},
       [](const ConversionSettings& s, const CommandLine& line) {
         // The cutting rule cannot tell a path from an option: "/data/my" becomes the input and
         // "-file.raw" is reported as an unknown option.
         EXPECT_EQ(s.rawFiles, Files{"/data/my"});
         EXPECT_EQ(line.ignored, Files{"-file.raw"});
       }},
      {"quotation marks stay",
       {"\"/data/run 1.raw\""},
       [](const ConversionSettings& s, const CommandLine&) {
         // The parser keeps quotation marks as part of the name. Removing them is left to the
         // shell.
         EXPECT_EQ(s.rawFiles, Files{"\"/data/run 1.raw\""});
       }},
      {"files keep their order",
       {"b.raw", "a.raw", "-ms1", "c.raw"},
       [](const ConversionSettings& s, const CommandLine&) {
         EXPECT_EQ(s.rawFiles, (Files{"b.raw", "a.raw", "c.raw"}));
       }},
      {"path with an inner space",
       {"run1.raw -path /Out Dir -ms1"},
       [](const ConversionSettings& s, const CommandLine&) {
         // The value of -path runs up to the next space followed by a hyphen, so "/Out Dir"
         // survives with its space.
         EXPECT_EQ(s.outputDirectory, "/Out Dir");
         EXPECT_EQ(s.outputMs1, 1);
         EXPECT_EQ(s.rawFiles, Files{"run1.raw"});
       }},
      {"path as the next argument",
       {"run1.raw", "-path", "/out", "-ms1"},
       [](const ConversionSettings& s, const CommandLine&) {
         EXPECT_EQ(s.outputDirectory, "/out");
         EXPECT_EQ(s.rawFiles, Files{"run1.raw"});
       }},
      {"path without a folder",
       {"-path", "-ms1"},
       [](const ConversionSettings& s, const CommandLine&) {
         // -ms1 is not taken as the folder and still acts as a flag. The directory ends up empty,
         // not "left over", because parsing resets it.
         EXPECT_EQ(s.outputDirectory, "");
         EXPECT_EQ(s.outputMs1, 1);
       }},
      {"help", {"-h"}, [](const ConversionSettings&, const CommandLine& line) { EXPECT_TRUE(line.usage); }},
      {"long help",
       {"--help"},
       [](const ConversionSettings&, const CommandLine& line) { EXPECT_TRUE(line.usage); }},
      {"version",
       {"--version"},
       [](const ConversionSettings&, const CommandLine& line) { EXPECT_TRUE(line.version); }},
      {"value missing",
       {"-ms2Min"},
       [](const ConversionSettings& s, const CommandLine&) { EXPECT_EQ(s.ms2MinMH, 700); }},
      {"value missing before another option",
       {"-ms2Min", "-ms1"},
       [](const ConversionSettings& s, const CommandLine&) {
         // The value before the call, 700, stays, and -ms1 is not used up as the missing value.
         // The row with "-50" is the counterpart: there the next argument is a number, so its
         // hyphen is read as a sign.
         EXPECT_EQ(s.ms2MinMH, 700);
         EXPECT_EQ(s.outputMs1, 1);
       }},
      {"value in the token",
       {"-ms2Min 600"},
       [](const ConversionSettings& s, const CommandLine&) { EXPECT_EQ(s.ms2MinMH, 600); }},
      {"negative value as the next argument",
       {"-ms2Min", "-50"},
       [](const ConversionSettings& s, const CommandLine&) { EXPECT_EQ(s.ms2MinMH, -50); }},
      {"integer read as the C library does, only where the whole word is a number",
       {"-mzMax 1500.9", "-mzMin", "12abc", "-ms2Max", "x", "-ms2Min", "-0.5"},
       [](const ConversionSettings& s, const CommandLine& line) {
         // The fraction is dropped toward zero: 1500.9 gives 1500 here, and -0.5 gives 0 for
         // ms2MinMH below.
         EXPECT_EQ(s.mzMax, 1500.0);
         EXPECT_EQ(s.mzMin, 0.0);  // left as it was
         EXPECT_EQ(s.ms2MaxMH, 4000);
         EXPECT_EQ(s.ms2MinMH, 0);
         // A word that is only partly a number, such as 12abc, is refused here, although
         // leadingInteger would take the 12. Each message joins option, value and reason, in the
         // order of the arguments.
         EXPECT_EQ(line.errors, (Files{"-mzMin 12abc: Enter an integer.", "-ms2Max x: Enter an integer."}));
       }},
      {"precisions unchecked",
       {"-pI 12", "-pMZ", "0"},
       [](const ConversionSettings& s, const CommandLine&) {
         // No range applies on the command line: 12 and 0 are both stored, and rounding is
         // switched on even for a precision of 0.
         EXPECT_EQ(s.roundIntensity, 1);
         EXPECT_EQ(s.intensityPrecision, 12);
         EXPECT_EQ(s.roundMz, 1);
         EXPECT_EQ(s.mzPrecision, 0);
       }},
      {"later tokens win",
       {"-pMZ 3", "-pMZ 5"},
       [](const ConversionSettings& s, const CommandLine&) { EXPECT_EQ(s.mzPrecision, 5); }},
      {"bin size takes effect through its text",
       {"-bin_size 0.25"},
       [](const ConversionSettings& s, const CommandLine&) {
         // Both the text and the number must be set, since the settings hold the bin size in two
         // forms.
         EXPECT_EQ(s.binSizeText, "0.25");
         EXPECT_EQ(s.binSize, 0.25);
       }},
      {"every flag",
       {"-b", "-c", "-ms1", "-ms2", "-ms3", "-zs", "-uzs", "-srm", "-msmat"},
       [](const ConversionSettings& s, const CommandLine& line) {
         for (std::int32_t v : {s.binaryOutput, s.compressOutput, s.outputMs1, s.outputMs2, s.outputMs3,
                                s.outputZs, s.outputUzs, s.outputSrm, s.outputMsmat}) {
           EXPECT_EQ(v, 1);
         }
         EXPECT_TRUE(line.ignored.empty());
         EXPECT_FALSE(line.usage);
       }},
      {"flags are case-sensitive",
       {"-MS1", "-B"},
       [](const ConversionSettings& s, const CommandLine& line) {
         EXPECT_EQ(s.outputMs1, 0);
         EXPECT_EQ(line.ignored, (Files{"-MS1", "-B"}));
       }},
      {"registration switch ending the line",
       {"run.raw", "-RegServer"},
       [](const ConversionSettings& s, const CommandLine& line) {
         // As the last argument the switch turns the whole line into a registration request, and
         // run.raw, though given earlier, is not kept as an input.
         EXPECT_TRUE(line.registration);
         EXPECT_TRUE(s.rawFiles.empty());
       }},
      {"unregistration with a slash, any case",
       {"/unregserver"},
       [](const ConversionSettings&, const CommandLine& line) { EXPECT_TRUE(line.registration); }},
      {"registration switch followed by more text",
       {"-RegServer", "run.raw"},
       [](const ConversionSettings& s, const CommandLine& line) {
         // With text after it, the same switch no longer counts as registration and the file is
         // converted as usual.
         EXPECT_FALSE(line.registration);
         EXPECT_EQ(s.rawFiles, Files{"run.raw"});
       }},
      {"server switches ignored quietly",
       {"-Embedding", "/Automation", "run.raw"},
       [](const ConversionSettings& s, const CommandLine& line) {
         // /Automation starts with a slash like an absolute path, so this also checks that it is
         // not taken for an input file.
         EXPECT_TRUE(line.ignored.empty());
         EXPECT_EQ(s.rawFiles, Files{"run.raw"});
       }},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    ConversionSettings settings;
    // These values are planted so that the rows can show that parseCommandLine clears earlier
    // files and folders. A surviving "left over" would break the comparisons of rawFiles in the
    // rows.
    settings.rawFiles = {"left over"};
    settings.outputDirectory = "left over";
    const CommandLine line = parseCommandLine(c.args, settings);
    // The two rows named here set a folder themselves. The others must end with an empty one.
    // c.name is a plain pointer, so std::string is needed to compare the text and not the address.
    if (c.name != std::string("path with an inner space") &&
        c.name != std::string("path as the next argument")) {
      EXPECT_EQ(settings.outputDirectory, "");
    }
    c.check(settings, line);
  }
}

TEST(CommandLine, UsageTextHasNineteenLines) {
  const std::string usage = UsageText;
  // The text ends with a newline, as the last check confirms, so nineteen newline characters mean
  // nineteen complete lines.
  EXPECT_EQ(std::count(usage.begin(), usage.end(), '\n'), 19);
  EXPECT_TRUE(usage.starts_with("Quillon version " QUILLON_VERSION "\nCommand Line Usage: Quillon [file] [paramters]\n"));
  EXPECT_TRUE(usage.ends_with(" -zs       = ZS file\n -msmat    = MSMAT file\n"));
}

}  // namespace
}  // namespace quillon
