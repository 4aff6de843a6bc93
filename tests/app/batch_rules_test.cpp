// The executable's rules for a batch: what it refuses before any work, what it
// says about scans it leaves out, and how it ends on signals.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "base/version.h"
#include "console_support.h"

namespace quillon::console_test {
namespace {

namespace fs = std::filesystem;
const std::string Data = QUILLON_TEST_DATA;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(BatchRules, RefusedCommandLinesExitWithTwoAndWriteNothing) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> said;  // parts of standard error
  };
  const Case cases[] = {
      {"no output kind", {"small.mzML", "-ms2mn"},
       {"unknown option ignored: -ms2mn (closest known option: ", "no output kind selected",
        "-ms1 -ms2 -ms3 -zs -uzs -srm -msmat", "Command Line Usage: Quillon [file] [paramters]"}},
      // A mistyped long option must not run with the default it meant to change,
      // nor take its value for an input file.
      {"unknown long option", {"small.mzML", "-ms2", "--min-peak", "10"},
       {"unknown option --min-peak (closest known option: --min-peaks)"}},
      {"unknown long option with its value", {"small.mzML", "-ms2", "--ms2-mn=600"},
       {"unknown option --ms2-mn (closest known option: --ms2-min)"}},
      {"field rule", {"small.mzML", "-ms2", "--min-peaks", "-1"},
       {"--min-peaks -1: Enter an integer between 0 and 50000."}},
      {"decimals that would fill a disk", {"small.mzML", "-ms1", "-pMZ", "61"}, {"-pMZ 61: at most 60 decimals."}},
      {"long form of the decimals", {"small.mzML", "-ms1", "--intensity-decimals=61"},
       {"--intensity-decimals 61: Enter an integer between 1 and 8."}},
      // The short forms refuse what they cannot read, as the long forms do (the C
      // library's reading made these 0, or their first digits).
      {"short options' unreadable values",
       {"small.mzML", "-ms1", "-ms2", "-mzMax", "1e999", "-mzMin", "nan", "-ms2Max", "abc", "-pMZ", "3x",
        "-ms2Min 7o0", "-pI", "inf"},
       {"-mzMax 1e999: Enter an integer.", "-mzMin nan: Enter an integer.", "-ms2Max abc: Enter an integer.",
        "-pMZ 3x: Enter an integer.", "-ms2Min 7o0: Enter an integer.", "-pI inf: Enter an integer."}},
      {"one output name from two inputs", {"small.mzML", "sub/small.mzXML", "-ms1"},
       {"small.mzML and sub/small.mzXML would write the same output files (small.*)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch scratch;
    fs::copy_file(Data + "/small.mzML", scratch.file("small.mzML"));
    fs::create_directory(scratch.file("sub"));
    fs::copy_file(Data + "/small.zlib.mzXML", scratch.file("sub/small.mzXML"));
    const Ran ran = runQuillon(scratch, c.args);
    EXPECT_EQ(ran.status, 2);
    for (const std::string& part : c.said) EXPECT_TRUE(contains(ran.err, part)) << part << "\n" << ran.err;
    EXPECT_EQ(scratch.names(""), (std::vector<std::string>{"small.mzML", "sub"}));
  }
}

TEST(BatchRules, TheSameInputTwiceIsConvertedOnce) {
  Scratch scratch;
  fs::copy_file(Data + "/small.mzML", scratch.file("small.mzML"));
  fs::create_symlink(scratch.file("small.mzML"), scratch.file("link.mzML"));
  std::ofstream(scratch.file("list.txt")) << "small.mzML\n./small.mzML\nlink.mzML\n";
  const Ran ran = runQuillon(scratch, {"small.mzML", "-f", "list.txt", "-ms1", "--outdir", "out"});
  ASSERT_EQ(ran.status, 0) << ran.err;
  EXPECT_TRUE(contains(ran.err, "small.mzML is given more than once; it is converted once")) << ran.err;
  EXPECT_TRUE(contains(ran.err, "[1/1] small.mzML")) << ran.err;
  EXPECT_EQ(scratch.names("out"), std::vector<std::string>{"small.ms1"});
}

// A file list is read as people write one: blanks around a name, comments and
// empty lines; a folder given as the list is named.
TEST(BatchRules, FileListsTakeBlanksAndCommentsAndRefuseAFolder) {
  Scratch scratch;
  fs::copy_file(Data + "/small.mzML", scratch.file("small.mzML"));
  fs::create_directory(scratch.file("sub"));
  fs::copy_file(Data + "/tiny.pwiz.1.1.mzML", scratch.file("sub/tiny.mzML"));
  std::ofstream(scratch.file("list.txt")) << "# inputs of today\n  small.mzML\n\n\t sub/tiny.mzML \r\n   # done\n";
  const Ran ran = runQuillon(scratch, {"-f", "list.txt", "-ms1", "-o", "out"});
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(scratch.names("out"), (std::vector<std::string>{"small.ms1", "tiny.ms1"}));
  const Ran folder = runQuillon(scratch, {"-f", "sub", "-ms1", "-o", "out2"});
  EXPECT_EQ(folder.status, 2);
  EXPECT_TRUE(contains(folder.err, "quillon: cannot read the file list sub: it is a folder")) << folder.err;
  EXPECT_FALSE(fs::exists(scratch.file("out2")));
}

// Ten thousand inputs are checked with a few path lookups each (duplicates,
// output names, outputs that would overwrite an input), not one per pair.
TEST(BatchRules, ManyInputsAreCheckedInLinearlyManyLookups) {
  Scratch scratch;
  constexpr int Inputs = 10000;
  fs::create_directory(scratch.file("in"));
  {
    std::ofstream list(scratch.file("list.txt"));
    for (int i = 0; i < Inputs; ++i) {
      const std::string name = "in/run" + std::to_string(i) + ".mzML";
      std::ofstream(scratch.file(name)) << "";
      list << name << "\n";
    }
  }
  // One at a time, and side by side, where each file's run must not look up
  // every other file of the batch again.
  for (const std::vector<std::string>& jobs : {std::vector<std::string>{}, std::vector<std::string>{"-j", "2"}}) {
    SCOPED_TRACE(jobs.empty() ? "-j 1" : "-j 2");
    std::vector<std::string> args = {"-f", "list.txt", "-ms1", "-o", "out"};
    args.insert(args.end(), jobs.begin(), jobs.end());
    const Ran ran = runQuillon(scratch, args,
                               {"LD_PRELOAD=" + std::string(QUILLON_COUNT_STATS_SHIM),
                                "QUILLON_TEST_STAT_COUNT=" + scratch.file("stats.txt"),
                                "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"});
    EXPECT_EQ(ran.status, 1);  // empty files: each fails on its own
    EXPECT_TRUE(contains(ran.err, "in/run9999.mzML")) << ran.err.substr(0, 2000);
    const long long lookups = std::stoll("0" + readFile(scratch.file("stats.txt")));
    EXPECT_GT(lookups, Inputs);
    EXPECT_LT(lookups, 20LL * Inputs);
  }
}

// small2.RAW: 17 of its 49 tandem scans hold fewer than 75 peaks.
TEST(BatchRules, TheSummaryCountsWhatEachFilterDropped) {
  Scratch scratch;
  Ran ran = runQuillon(scratch, {Data + "/small2.RAW", "-ms2", "-o", "out"});
  ASSERT_EQ(ran.status, 0) << ran.err;
  EXPECT_TRUE(contains(ran.err, "17 dropped: fewer than 75 peaks (--min-peaks)")) << ran.err;
  const std::size_t defaultCount = readTextSpectra(scratch.file("out/small2.ms2")).size();

  ran = runQuillon(scratch, {Data + "/small2.RAW", "-ms2", "--min-peaks", "1", "-o", "all"});
  ASSERT_EQ(ran.status, 0) << ran.err;
  EXPECT_FALSE(contains(ran.err, "(--min-peaks)")) << ran.err;
  EXPECT_EQ(readTextSpectra(scratch.file("all/small2.ms2")).size(), defaultCount + 17);
  EXPECT_TRUE(contains(ran.err, "MS2 " + std::to_string(defaultCount + 17) + " written")) << ran.err;

  ran = runQuillon(scratch, {Data + "/small2.RAW", "-ms2", "--rt-max=10.1", "--ms2-min", "3000", "-o", "window"});
  ASSERT_EQ(ran.status, 0) << ran.err;
  EXPECT_TRUE(contains(ran.err, "scans dropped: outside the retention-time window (--rt-min/--rt-max)")) << ran.err;
  EXPECT_TRUE(contains(ran.err, "dropped: no charge with (M+H)+ in 3000-4000 (--ms2-min/--ms2-max)")) << ran.err;
}

TEST(BatchRules, ChargeFromPrecursorGivesTheFilesOwnCharges) {
  Scratch scratch;
  const Ran ran =
      runQuillon(scratch, {Data + "/small2.RAW", "-ms2", "--charge-from-precursor", "--min-peaks=1", "-o", "out"});
  ASSERT_EQ(ran.status, 0) << ran.err;
  const std::map<int, int> expected = {{2, 3}, {17, 2}};
  int found = 0;
  for (const ReadSpectrum& s : readTextSpectra(scratch.file("out/small2.ms2"))) {
    const auto it = expected.find(s.first);
    if (it == expected.end()) continue;
    ++found;
    ASSERT_EQ(s.charges.size(), 1u) << "scan " << s.first;
    EXPECT_EQ(s.charges.front().first, it->second) << "scan " << s.first;
  }
  EXPECT_EQ(found, 2);
}

TEST(BatchRules, AnMsmatThatCannotBeWrittenFailsTheFile) {
  Scratch scratch;
  fs::create_directory(scratch.file("out"));
  std::ofstream(scratch.file("out/small.msmat")) << "earlier\n";
  const Ran ran =
      runQuillon(scratch, {Data + "/small.mzML", "-ms1", "-msmat", "--rt-min", "9000", "--rt-max", "9999", "-o", "out"});
  EXPECT_EQ(ran.status, 1) << ran.err;
  EXPECT_TRUE(contains(ran.err, "MSMAT file not written")) << ran.err;
  EXPECT_EQ(readFile(scratch.file("out/small.msmat")), "earlier\n");
}

TEST(BatchRules, HelpShowsTheUsageTextThenTheLongOptions) {
  Scratch scratch;
  const Ran ran = runQuillon(scratch, {"--help"});
  EXPECT_EQ(ran.status, 0);
  EXPECT_TRUE(ran.out.starts_with("Quillon version " QUILLON_VERSION "\nCommand Line Usage: Quillon [file] [paramters]\n"));
  EXPECT_TRUE(contains(ran.out, " -msmat    = MSMAT file\nLong options")) << ran.out;
  EXPECT_TRUE(contains(ran.out, "--min-peaks N")) << ran.out;
}

// A batch of copies, so that the reader at the other end is gone well before its end.
std::vector<std::string> copies(const Scratch& scratch, int count) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    names.push_back("copy" + std::to_string(i) + ".mzML");
    fs::copy_file(Data + "/small.mzML", scratch.file(names.back()));
  }
  return names;
}

TEST(BatchRules, AClosedStandardErrorStopsOnlyTheProgressOutput) {
  Scratch scratch;
  std::string command = "cd '" + scratch.file("") + "' && " + test_support::programCommand();
  for (const std::string& name : copies(scratch, 6)) command += " " + name;
  command += " -ms1 -ms2 -o out 2>&1 </dev/null | head -1 >/dev/null; exit ${PIPESTATUS[0]}\n";
  std::ofstream(scratch.file("run.sh")) << command;
  const int raw = std::system(("bash '" + scratch.file("run.sh") + "'").c_str());
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 0);
  EXPECT_EQ(scratch.names("out").size(), 12u);
}

TEST(BatchRules, SigtermAndSighupStopTheRunAndLeaveNoTemporary) {
  Scratch scratch;
  const std::string big = scratch.file("big.mzML");
  const std::string generator = Data + "/../../bench/make_big_mzml.py";
  ASSERT_EQ(std::system(("python3 '" + generator + "' '" + big + "' 40 >/dev/null").c_str()), 0);
  for (const int signal : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    const std::string out = scratch.file("out" + std::to_string(signal));
    const std::string log = scratch.file("err.log");
    std::filesystem::remove(log);  // the run before wrote it: no waiting on its lines
    const pid_t child = startQuillon({big, "-ms1", "-ms2", "-o", out}, log);
    ASSERT_GE(child, 0);
    // Waits for the conversion to write its first records (a stop while the
    // file opens keeps nothing), then stops it (a program that ended first fails here).
    EXPECT_EQ(signalWhen(child, signal, [&] { return contains(readFile(log), "Writing MS"); }), 1);
    const std::string err = readFile(log);
    EXPECT_TRUE(contains(err, "big.mzML: stopped in ")) << err;
    EXPECT_FALSE(contains(err, ": converted in ")) << err;
    const std::vector<std::string> names = scratch.names("out" + std::to_string(signal));
    EXPECT_EQ(names, (std::vector<std::string>{"big.ms1", "big.ms2"}));
  }
}

}  // namespace
}  // namespace quillon::console_test
