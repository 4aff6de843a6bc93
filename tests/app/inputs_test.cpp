// Inputs as users have them, through the executable: gzip-compressed files,
// files that contradict themselves, things that are not files, and a user
// locale that writes decimal commas.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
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

// small.RAW with scan values no number line can carry, the checksum sealed again
// (Adler-32 from 0 over the file with its checksum field zeroed).
std::string rawWithValues(const std::vector<std::pair<std::size_t, double>>& patches) {
  constexpr std::size_t Checksum = 0x94, Index = 1481818;  // small.RAW, version 57: its scan index
  std::string bytes = readFile(Data + "/small.RAW");
  for (const auto& [at, value] : patches) std::memcpy(&bytes[Index + at], &value, sizeof value);
  std::memset(&bytes[Checksum], 0, 4);
  const uLong sum = adler32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size()));
  for (int i = 0; i < 4; ++i) bytes[Checksum + static_cast<std::size_t>(i)] = static_cast<char>(sum >> (8 * i));
  return bytes;
}

// Values that are not finite are left out of every form, infinite ones as NaN
// ones, and the file's warning counts the scans that held them.
TEST(Inputs, InfiniteAndNanScanValuesAreLeftOutAlike) {
  Scratch scratch;
  constexpr double Inf = std::numeric_limits<double>::infinity();
  constexpr std::size_t Entry = 72, Tic = 32, BasePeakIntensity = 40;  // index entries: scan 1's, then scan 2's
  std::ofstream(scratch.file("odd.RAW"), std::ios::binary)
      << rawWithValues({{Tic, Inf}, {BasePeakIntensity, std::nan("")}, {Entry + Tic, -Inf}});
  const Ran ran = runQuillon(scratch, {"odd.RAW", "-ms1", "-ms2", "-path", "out"});
  ASSERT_EQ(ran.status, 0) << ran.err;
  EXPECT_NE(ran.err.find("quillon: warning: odd.RAW: values that are not finite (NaN or infinite) left out of 2 scans"),
            std::string::npos)
      << ran.err;
  for (const char* name : {"out/odd.ms1", "out/odd.ms2"}) {
    const std::string text = readFile(scratch.file(name));
    EXPECT_FALSE(text.empty()) << name;
    EXPECT_EQ(text.find("inf"), std::string::npos) << name;
    EXPECT_EQ(text.find("nan"), std::string::npos) << name;
  }
  const std::string ms1 = readFile(scratch.file("out/odd.ms1"));
  const std::string first = ms1.substr(ms1.find("\nS\t"), ms1.find("\nS\t", ms1.find("\nS\t") + 1) - ms1.find("\nS\t"));
  EXPECT_EQ(first.find("I\tTIC"), std::string::npos) << first.substr(0, 200);
  EXPECT_EQ(first.find("I\tBPI"), std::string::npos) << first.substr(0, 200);
}

// Text of a file quoted in a message reaches the terminal with its control
// characters escaped: here an ms level that would set the window title and
// clear the screen, one file at a time and side by side, and a file list
// naming a file with an escape in its name.
TEST(Inputs, ControlCharactersFromFilesAreEscapedInMessages) {
  Scratch scratch;
  const std::string hostile = "\x1b]0;pwned\x07\x1b[2J\xc2\x9b";
  std::string text = readFile(Data + "/fixture_zoom_srm.mzML");
  const std::string level = "name=\"ms level\" value=\"1\"";
  text.replace(text.find(level), level.size(), "name=\"ms level\" value=\"" + hostile + "\"");
  std::ofstream(scratch.file("hostile.mzML"), std::ios::binary) << text;
  std::ofstream(scratch.file("list.txt")) << "hostile.mzML\nmissing\x1b[2J.mzML\n";
  const std::vector<std::vector<std::string>> runs = {
      {"hostile.mzML", "-ms1", "-o", "out"},
      {"hostile.mzML", Data + "/tiny.pwiz.1.1.mzML", "-ms1", "-j", "2", "-o", "out"},
      {"-f", "list.txt", "-ms1", "-o", "out"},
  };
  for (const auto& args : runs) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    const Ran ran = runQuillon(scratch, args);
    EXPECT_EQ(ran.status, 1) << ran.err;
    EXPECT_NE(ran.err.find("ms level \"\\x1b]0;pwned\\x07\\x1b[2J\\u009b\""), std::string::npos) << ran.err;
    for (const char control : {'\x1b', '\x07'}) EXPECT_EQ(ran.err.find(control), std::string::npos) << ran.err;
    EXPECT_EQ(ran.err.find("\xc2\x9b"), std::string::npos) << ran.err;
  }
}

void replaceOnce(std::string& text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
}

// Each spectrum is placed by its own values: numbers out of order keep their
// spectra (with a warning about the order), and one retention time far out of
// order costs no other scan.
TEST(Inputs, EachSpectrumKeepsItsOwnNumberAndTime) {
  Scratch scratch;
  const std::string plain = readFile(Data + "/quirks/count_larger_plain.mzML");  // scans 3 to 6
  std::string swapped = plain;  // ids in the file: scan=3, 5, 4, 6
  replaceOnce(swapped, "id=\"controllerType=0 controllerNumber=1 scan=4\"", "id=\"SWAP\"");
  replaceOnce(swapped, "id=\"controllerType=0 controllerNumber=1 scan=5\"", "id=\"controllerType=0 controllerNumber=1 scan=4\"");
  replaceOnce(swapped, "id=\"SWAP\"", "id=\"controllerType=0 controllerNumber=1 scan=5\"");
  std::string spike = plain;  // scan 4 a billion minutes late
  replaceOnce(spike, "value=\"0.022838333333\"", "value=\"1e9\"");
  for (const auto& [name, text] : {std::pair<std::string, std::string>{"plain.mzML", plain}, {"swapped.mzML", swapped},
                                   {"spike.mzML", spike}})
    std::ofstream(scratch.file(name), std::ios::binary) << text;
  for (const char* name : {"plain.mzML", "swapped.mzML", "spike.mzML"}) {
    const Ran ran = runQuillon(scratch, {name, "-ms2", "-path", "out"});
    ASSERT_EQ(ran.status, 0) << ran.err;
    const std::string said = std::string(name) == "swapped.mzML"
                                 ? "quillon: warning: swapped.mzML: the spectra are not in the order of their scan "
                                   "numbers; each keeps its number and they are converted in scan-number order"
                                 : std::string(name) == "spike.mzML" ? "1 scan dropped: outside the retention-time window"
                                                                      : "";
    EXPECT_NE(ran.err.find(said), std::string::npos) << ran.err;
  }
  const std::vector<ReadSpectrum> a = readTextSpectra(scratch.file("out/plain.ms2"));
  const std::vector<ReadSpectrum> b = readTextSpectra(scratch.file("out/swapped.ms2"));
  const std::vector<ReadSpectrum> c = readTextSpectra(scratch.file("out/spike.ms2"));
  ASSERT_EQ(a.size(), 4u);
  ASSERT_EQ(b.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(b[i].first, static_cast<int>(i) + 3);
  EXPECT_EQ(b[0].mz, a[0].mz);
  EXPECT_EQ(b[1].mz, a[2].mz);  // number 4 is the spectrum that was 5
  EXPECT_EQ(b[2].mz, a[1].mz);
  EXPECT_EQ(b[3].mz, a[3].mz);
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ((std::vector<int>{c[0].first, c[1].first, c[2].first}), (std::vector<int>{3, 5, 6}));
}

}  // namespace
}  // namespace quillon::console_test
