// Inputs as users have them, through the executable: gzip-compressed files,
// files that contradict themselves, things that are not files, and a user
// locale that writes decimal commas.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console_support.h"

namespace quillon::console_test {
namespace {

namespace fs = std::filesystem;
const std::string Data = QUILLON_TEST_DATA;

// Every file of folder `a` equals the file of the same name in `b`, and both hold the same names.
void expectSameFolders(const Scratch& scratch, const std::string& a, const std::string& b) {
  const std::vector<std::string> names = scratch.names(a);
  EXPECT_EQ(names, scratch.names(b));
  EXPECT_FALSE(names.empty());
  for (const std::string& name : names) {
    const std::string left = readFile(scratch.file(a + "/" + name));
    EXPECT_FALSE(left.empty()) << name;
    EXPECT_TRUE(left == readFile(scratch.file(b + "/" + name))) << name << " differs";
  }
}

TEST(Inputs, GzipFilesConvertLikeTheirPlainForms) {
  Scratch scratch;
  for (const char* name : {"small.mzML", "small.zlib.mzXML"}) {
    fs::copy_file(Data + "/" + name, scratch.file(name));
    ASSERT_EQ(std::system(("gzip -k '" + scratch.file(name) + "'").c_str()), 0);
  }
  for (const auto& form : std::vector<std::vector<std::string>>{{}, {"-b", "-c"}}) {
    std::vector<std::string> plain = {"small.mzML", "small.zlib.mzXML", "-ms1", "-ms2", "-path", "plain"};
    std::vector<std::string> packed = {"small.mzML.gz", "small.zlib.mzXML.gz", "-ms1", "-ms2", "-path",
                                       "packed"};
    plain.insert(plain.end(), form.begin(), form.end());
    packed.insert(packed.end(), form.begin(), form.end());
    ASSERT_EQ(runQuillon(scratch, plain).status, 0);
    const Ran ran = runQuillon(scratch, packed, {"TMPDIR=" + scratch.file("")});
    ASSERT_EQ(ran.status, 0) << ran.err;
    // Named for what they hold: small.ms1, small.zlib.ms2, ...
    EXPECT_EQ(scratch.names("packed").size(), 4u);
    expectSameFolders(scratch, "plain", "packed");
    fs::remove_all(scratch.file("plain"));
    fs::remove_all(scratch.file("packed"));
  }
  // The unpacked copies went with the run.
  for (const std::string& name : scratch.names("")) EXPECT_FALSE(name.starts_with("quillon-")) << name;
}

TEST(Inputs, TruncatedGzipFailsAndWritesNothing) {
  Scratch scratch;
  fs::copy_file(Data + "/small.mzML", scratch.file("small.mzML"));
  ASSERT_EQ(std::system(("gzip '" + scratch.file("small.mzML") + "'").c_str()), 0);
  const std::string whole = readFile(scratch.file("small.mzML.gz"));
  {
    std::ofstream cut(scratch.file("cut.mzML.gz"), std::ios::binary);
    cut << whole.substr(0, whole.size() / 2);
  }
  const Ran ran =
      runQuillon(scratch, {"cut.mzML.gz", "-ms1", "-ms2", "-path", "out"}, {"TMPDIR=" + scratch.file("")});
  EXPECT_EQ(ran.status, 1);
  EXPECT_NE(ran.err.find("cut.mzML.gz: gzip data is truncated"), std::string::npos) << ran.err;
  EXPECT_TRUE(scratch.names("out").empty());
  EXPECT_EQ(scratch.names(""), (std::vector<std::string>{"cut.mzML.gz", "out", "small.mzML.gz"}));
}

TEST(Inputs, SelfContradictingFilesConvertWithAWarning) {
  Scratch scratch;
  struct Case {
    const char* file;
    const char* warning;
  } cases[] = {
      {"quirks/count_larger.mzML",
       "quirks/count_larger.mzML: the file declares 10 spectra but it holds 4; converting the 4 found"},
      {"quirks/chromatograms_only.mzML", "quirks/chromatograms_only.mzML: no spectra, only chromatograms"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const Ran ran = runQuillon(scratch, {Data + "/" + c.file, "-ms2", "-path", "out"});
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_NE(ran.err.find(std::string("quillon: warning: ") + Data + "/" + c.warning), std::string::npos)
        << ran.err;
  }
  EXPECT_EQ(readTextSpectra(scratch.file("out/count_larger.ms2")).size(), 4u);
}

TEST(Inputs, WhatIsNotARegularFileIsRefusedByName) {
  Scratch scratch;
  ASSERT_EQ(::mkfifo(scratch.file("pipe.mzML").c_str(), 0600), 0);
  const Ran ran = runQuillon(
      scratch, {"/dev/null", "pipe.mzML", Data + "/quirks/pre_release.mzML", "-ms2", "-path", "out"});
  EXPECT_EQ(ran.status, 1);
  for (const std::string& expected :
       {std::string("/dev/null: not a regular file"), std::string("pipe.mzML: not a regular file"),
        Data + "/quirks/pre_release.mzML: mzML 0.99 is a pre-release format; convert it to mzML 1.1 first"})
    EXPECT_NE(ran.err.find(expected), std::string::npos) << expected << "\n" << ran.err;
  EXPECT_TRUE(scratch.names("out").empty());
}

// The console leaves the C library's locale alone; a user locale with decimal
// commas in the environment changes no byte.
TEST(Inputs, DecimalCommaLocaleChangesNoOutputByte) {
  Scratch scratch;
  for (const char* input : {"small.RAW", "small.mzML"}) {
    SCOPED_TRACE(input);
    const std::string form = std::string(input) == "small.RAW" ? "raw" : "mzml";
    const std::vector<std::string> args = {Data + "/" + input, "-ms1", "-ms2", "-path"};
    std::vector<std::string> plain = args, comma = args;
    plain.push_back(form + "-c");
    comma.push_back(form + "-de");
    ASSERT_EQ(runQuillon(scratch, plain, {"LC_ALL=C"}).status, 0);
    ASSERT_EQ(runQuillon(scratch, comma, {"LC_ALL=de_DE.UTF-8"}).status, 0);
    expectSameFolders(scratch, form + "-c", form + "-de");
  }
}

// A spectrum numbered near the top of the range converts at once under its
// own number; the numbers below it cost nothing.
TEST(Inputs, HugeScanNumberConvertsUnderItsNumber) {
  Scratch scratch;
  std::string text = readFile(Data + "/quirks/count_larger_plain.mzML");
  text.replace(text.find("scan=6\""), 7, "scan=2147483646\"");
  std::ofstream(scratch.file("gap.mzML"), std::ios::binary) << text;
  const Ran ran = runQuillon(scratch, {"gap.mzML", "-ms2", "-path", "out"});
  ASSERT_EQ(ran.status, 0) << ran.err;
  const std::vector<ReadSpectrum> spectra = readTextSpectra(scratch.file("out/gap.ms2"));
  ASSERT_EQ(spectra.size(), 4u);
  EXPECT_EQ(spectra.back().first, 2147483646);
  EXPECT_EQ(spectra.back().last, 2147483646);
}

}  // namespace
}  // namespace quillon::console_test
