// Several files at a time (-j N): the same files as one at a time, a failing
// file that fails alone, and a stop that leaves every final name whole.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "app/console_host.h"
#include "console_support.h"

namespace quillon::console_test {
namespace {

namespace fs = std::filesystem;
const std::string Data = QUILLON_TEST_DATA;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The summary as it reads without its times, which differ from run to run.
std::string summaryOf(const std::string& err) {
  // Progress and error lines before the heading are dropped, since they may differ between runs.
  // Without a heading the result is empty, so two runs lacking a summary would compare equal;
  // callers check the exit status as well.
  const std::size_t at = err.find("Summary:\n");
  if (at == std::string::npos) return {};
  // "a.mzML: converted in 1.25 s" becomes "a.mzML: converted in - s".
  return std::regex_replace(err.substr(at), std::regex(" in [0-9.]+ s"), " in - s");
}

// The second name of each pair is the one the program sees, and the outputs are named after it.
// Names must differ within a scratch folder, because copy_file throws when the target exists.
void copyInputs(const Scratch& scratch, const std::vector<std::pair<std::string, std::string>>& inputs) {
  for (const auto& [from, to] : inputs) fs::copy_file(Data + "/" + from, scratch.file(to));
}

// Every file of folder `a` equals the file of the same name in `b`, and both hold the same names.
void expectSameFolders(const Scratch& scratch, const std::string& a, const std::string& b) {
  // Two empty folders pass, so callers that need files check their number separately. The contents
  // are compared inside EXPECT_TRUE so that a difference prints the file's name and not both
  // files.
  const std::vector<std::string> names = scratch.names(a);
  EXPECT_EQ(names, scratch.names(b));
  for (const std::string& name : names)
    EXPECT_TRUE(readFile(scratch.file(a + "/" + name)) == readFile(scratch.file(b + "/" + name))) << name << " differs";
}

// Takes `args` by value and returns the longer list, so the caller's list stays unchanged and
// calls can be nested.
std::vector<std::string> withArgs(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

TEST(Parallel, SeveralFilesAtATimeWriteWhatOneAtATimeWrites) {
  Scratch scratch;
  copyInputs(scratch, {{"small.mzML", "a.mzML"},
                       {"small.zlib.mzXML", "b.mzXML"},
                       {"small.RAW", "c.RAW"},
                       {"small.numpress.mzML", "d.mzML"},
                       {"small2.RAW", "e.RAW"}});
  const std::vector<std::string> inputs = {"a.mzML", "b.mzXML", "c.RAW", "d.mzML", "e.RAW"};
  const std::vector<std::vector<std::string>> forms = {{"-ms1", "-ms2", "-ms3", "-msmat", "-bin_size", "0.5"},
                                                       {"-ms1", "-ms2", "-b", "-c", "--min-peaks", "10"},
                                                       {"-ms2", "--mgf", "--mzml", "--mzml-compress", "zlib"}};
  const std::size_t outputs[] = {20, 10, 15};  // per form: its kinds times the five inputs
  const std::vector<std::vector<std::string>> spellings = {{"-j", "3"}, {"--jobs=0"}, {"-j2"}};
  for (std::size_t f = 0; f < forms.size(); ++f) {
    const std::vector<std::string>& form = forms[f];
    SCOPED_TRACE(form.back());
    const Ran one = runQuillon(scratch, withArgs(withArgs(inputs, form), {"-j", "1", "-o", "one"}));
    ASSERT_EQ(one.status, 0) << one.err;
    ASSERT_EQ(scratch.names("one").size(), outputs[f]);
    for (const auto& jobs : spellings) {
      SCOPED_TRACE(jobs.front());
      const Ran many = runQuillon(scratch, withArgs(withArgs(withArgs(inputs, form), jobs), {"-o", "many"}));
      EXPECT_EQ(many.status, 0) << many.err;
      expectSameFolders(scratch, "one", "many");
      EXPECT_EQ(summaryOf(many.err), summaryOf(one.err));
      EXPECT_TRUE(contains(many.err, "batch: 5 of 5 files done, 0 running")) << many.err;
      fs::remove_all(scratch.file("many"));
    }
    fs::remove_all(scratch.file("one"));
  }
}

// Compares a run without -j to one with two jobs: both must end with status 1, yet convert the
// three good files and report the same summary.
TEST(Parallel, AMalformedFileFailsAloneAndLeavesNothing) {
  Scratch scratch;
  copyInputs(scratch, {{"small.mzML", "a.mzML"},
                       {"bad/bad_zlib.mzML", "bad.mzML"},
                       {"small.zlib.mzXML", "b.mzXML"},
                       {"small.RAW", "c.RAW"}});
  const std::vector<std::string> args = {"a.mzML", "bad.mzML", "b.mzXML", "c.RAW", "-ms1", "-ms2", "-msmat"};
  const Ran one = runQuillon(scratch, withArgs(args, {"-o", "one"}));
  const Ran two = runQuillon(scratch, withArgs(args, {"-j", "2", "-o", "two"}));
  EXPECT_EQ(one.status, 1) << one.err;
  EXPECT_EQ(two.status, 1) << two.err;
  EXPECT_TRUE(contains(two.err, "quillon: Cannot convert bad.mzML")) << two.err;
  EXPECT_TRUE(contains(two.err, "  bad.mzML: FAILED in")) << two.err;
  for (const char* good : {"a.mzML", "b.mzXML", "c.RAW"})
    EXPECT_TRUE(contains(two.err, "  " + std::string(good) + ": converted in")) << good << "\n" << two.err;
  EXPECT_EQ(summaryOf(two.err), summaryOf(one.err));
  expectSameFolders(scratch, "one", "two");
  EXPECT_EQ(scratch.names("two").size(), 9u);  // three kinds of three good files, nothing of the bad one
}

TEST(Parallel, AnOutputThatIsAnotherInputIsRefusedAsInOneRun) {
  Scratch scratch;
  copyInputs(scratch, {{"small.mzML", "a.mzML"}, {"small.zlib.mzXML", "b.mzXML"}});
  fs::create_directory(scratch.file("out"));
  // A relative link target is resolved from the folder of the link, so from out/ this reaches
  // b.mzXML in the scratch folder.
  fs::create_symlink("../b.mzXML", scratch.file("out/a.ms2"));  // a's output name, b's content
  const std::string b = readFile(scratch.file("b.mzXML"));
  const Ran ran = runQuillon(scratch, {"a.mzML", "b.mzXML", "-ms2", "-j", "2", "-o", "out"});
  EXPECT_EQ(ran.status, 1);
  EXPECT_TRUE(contains(ran.err, "quillon: Cannot convert a.mzML: its output out/a.ms2 is an input of this batch "
                                "and would be overwritten"))
      << ran.err;
  EXPECT_TRUE(contains(ran.err, "  b.mzXML: converted in")) << ran.err;
  EXPECT_TRUE(readFile(scratch.file("b.mzXML")) == b);
  // Together with the comparison above, this rules out both ways of doing harm: writing through
  // the link would change b.mzXML, and renaming a new file over it would replace the link.
  EXPECT_TRUE(fs::is_symlink(scratch.file("out/a.ms2")));
}

TEST(Parallel, ASettingThatFailsAFileLetsNoFurtherFileStart) {
  Scratch scratch;
  copyInputs(scratch, {{"small.mzML", "a.mzML"}, {"small.zlib.mzXML", "b.mzXML"}, {"small.RAW", "c.RAW"}});
  const Ran ran = runQuillon(scratch, {"a.mzML", "b.mzXML", "c.RAW", "-ms1", "--average", "0", "-j", "2", "-o", "out"});
  EXPECT_EQ(ran.status, 1);
  EXPECT_TRUE(contains(ran.err, "  a.mzML: FAILED in")) << ran.err;
  EXPECT_TRUE(contains(ran.err, "Average scans must have a value greater than 0.")) << ran.err;
  EXPECT_FALSE(contains(ran.err, "c.RAW")) << ran.err;
  EXPECT_TRUE(scratch.names("out").empty());
}

// -j 0 counts the cores a file keeps busy with the shared workers, about three,
// and one file more for the others' pauses; fewer would leave cores idle, more
// would only add memory.
TEST(Parallel, JobsZeroGivesAFileToEveryThreeCoresAndOneMore) {
  struct Case {
    int requested;
    std::size_t files;
    unsigned cores;
    int workers;
  };
  const Case cases[] = {
      {0, 8, 1, 1},  {0, 8, 2, 2},   {0, 8, 3, 2},  {0, 8, 4, 2},  {0, 8, 5, 3},  {0, 8, 8, 4},
      {0, 20, 15, 6}, {0, 20, 16, 6}, {0, 3, 16, 3}, {0, 0, 4, 1},  {0, 8, 0, 1},  // never none
      {1, 8, 16, 1}, {5, 8, 2, 5},   {5, 2, 2, 2},  // as asked, never more than files
  };
  for (const Case& c : cases)
    EXPECT_EQ(workerCount(c.requested, c.files, c.cores), c.workers)
        << "-j " << c.requested << ", " << c.files << " files, " << c.cores << " cores";
}

// The cores are those the process may run on (taskset, a container's share),
// not those the machine has.
TEST(Parallel, JobsZeroCountsTheCoresThisProcessMayUse) {
  cpu_set_t before;
  ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
  int first = 0;
  while (!CPU_ISSET(first, &before)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  const unsigned cores = usableCores();
  const int workers = workerCount(0, 8);
  ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
  EXPECT_EQ(cores, 1u);
  EXPECT_EQ(workers, 1);
  EXPECT_EQ(usableCores(), static_cast<unsigned>(CPU_COUNT(&before)));
}

// A bad count ends the program with status 2 before it writes anything. Messages name the option
// --jobs even when -j was typed.
TEST(Parallel, JobCountsAreReadLikeTheOtherNumbers) {
  struct Case {
    std::vector<std::string> args;
    const char* said;
  };
  const Case cases[] = {
      {{"-j", "-1"}, "--jobs -1: Enter an integer between 0 and 256."},
      {{"--jobs=257"}, "--jobs 257: Enter an integer between 0 and 256."},
      {{"--jobs", "two"}, "--jobs two: Enter an integer."},
      {{"-j"}, "--jobs needs a value: N"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    Scratch scratch;
    // A convertible input, so that the job count is the only thing wrong with the command.
    copyInputs(scratch, {{"small.mzML", "a.mzML"}});
    const Ran ran = runQuillon(scratch, withArgs({"a.mzML", "-ms2"}, c.args));
    EXPECT_EQ(ran.status, 2);
    EXPECT_TRUE(contains(ran.err, c.said)) << ran.err;
    EXPECT_EQ(scratch.names(""), (std::vector<std::string>{"a.mzML"}));
  }
}

// A stopped spectrum file keeps the spectra converted before the stop: the
// complete file cut before one of its spectra (or whole).
bool isWholePrefix(const std::string& part, const std::string& whole) {
  // Once starts_with holds, `part` is no longer than `whole`, so compare never starts past the
  // end. For a whole of "H\nS\t1\nS\t2\n", the parts "H\n" and "H\nS\t1\n" pass, while "H\nS\t1"
  // fails because a line break follows it and not "S\t".
  return whole.starts_with(part) && (part.size() == whole.size() || whole.compare(part.size(), 2, "S\t") == 0);
}

// Runs four large files with two workers, signals the program while both are busy, and then judges
// each file by its state in the log: not begun, in the middle, or converted. Every output is
// measured against an undisturbed run of the same inputs.
TEST(Parallel, AStopEndsEveryRunningFileAndLeavesOnlyWholeFiles) {
  Scratch scratch;
  const std::string generator = Data + "/../../bench/make_big_mzml.py";
  ASSERT_EQ(std::system(("python3 '" + generator + "' '" + scratch.file("big.mzML") + "' 30 >/dev/null").c_str()), 0);
  constexpr int Files = 4;
  std::vector<std::string> inputs;
  for (int i = 0; i < Files; ++i) {
    inputs.push_back(scratch.file("big" + std::to_string(i) + ".mzML"));
    fs::copy_file(scratch.file("big.mzML"), inputs.back());
  }
  const std::vector<std::string> kinds = {"-ms1", "-ms2", "-msmat", "-j", "2"};
  ASSERT_EQ(runQuillon(scratch, withArgs(withArgs(inputs, kinds), {"-o", "whole"})).status, 0);
  // "[2/4] big1": the lines of input i.
  auto tag = [&](int i) { return "[" + std::to_string(i + 1) + "/4] big" + std::to_string(i); };
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    const std::string out = "out" + std::to_string(signal);
    const std::string log = scratch.file("err" + std::to_string(signal) + ".log");
    const pid_t child = startQuillon(withArgs(withArgs(inputs, kinds), {"-o", scratch.file(out)}), log);
    ASSERT_GT(child, 0);
    // Stops the run once both workers are in the middle of a file: past its
    // first buffer (of the MSMAT rows or of spectra), before its last write.
    // The workers need not keep pace: whichever two files they are at.
    std::string before;
    // Reads `before` by reference, so it answers for the latest snapshot of the log. It is used
    // again after the stop to tell which files were in the middle, so `before` must not be
    // overwritten in between.
    auto inside = [&](int i) {
      return contains(before, tag(i) + "   Writing M") && !contains(before, tag(i) + "   Writing all buffers");
    };
    // The condition rereads the log at each call and holds only when exactly two files, as many as
    // there are workers, are inside. The snapshot that satisfied it stays in `before`.
    EXPECT_EQ(signalWhen(child, signal, [&] {
                before = readFile(log);
                int running = 0;
                for (int i = 0; i < Files; ++i) running += inside(i) ? 1 : 0;
                return running == 2;
              }),
              1);
    const std::string err = readFile(log);
    EXPECT_TRUE(contains(err, "Stopped before the end of the batch.")) << err;
    int stopped = 0;
    for (int i = 0; i < Files; ++i) {
      const std::string base = "big" + std::to_string(i);
      std::vector<std::string> written;
      for (const std::string& name : scratch.names(out)) {
        if (name.starts_with(base + ".")) written.push_back(name);
      }
      // The first six characters of the tag are the counter with its space, such as "[2/4] ", so
      // any line about the file counts as begun. The length fits only while the numbers have one
      // digit.
      if (!contains(before, tag(i).substr(0, 6))) {  // not begun before the stop: never begun
        EXPECT_FALSE(contains(err, tag(i).substr(0, 6))) << base << " began after the stop\n" << err;
        EXPECT_TRUE(written.empty()) << base;
        continue;
      }
      // A file that was begun must be accounted for in one of two ways, converted or stopped.
      const bool converted = contains(err, base + ".mzML: converted in ");
      EXPECT_TRUE(converted || contains(err, base + ".mzML: stopped in ")) << err;
      // A file seen in the middle at the snapshot has to end there; finishing it would mean that
      // the signal was not heeded.
      if (inside(i)) {
        EXPECT_FALSE(converted) << base << " went on after the stop\n" << err;
      }
      stopped += converted ? 0 : 1;
      // Whole files only: a complete conversion, or spectrum files cut before a
      // spectrum and the MSMAT file complete (an unfinished one is removed).
      for (const std::string& name : written) {
        const std::string part = readFile(scratch.file(out + "/" + name));
        const std::string whole = readFile(scratch.file("whole/" + name));
        // An MSMAT file must be complete even when its input was stopped; only spectrum files may
        // be shorter.
        if (converted || name.ends_with(".msmat")) {
          EXPECT_TRUE(part == whole) << name;
        } else {
          EXPECT_TRUE(isWholePrefix(part, whole)) << name << " is not a whole part of its complete conversion";
        }
      }
      if (converted) {
        // One file for each of -ms1, -ms2 and -msmat.
        EXPECT_EQ(written.size(), 3u) << base;
      }
    }
    // At least the two files that were in the middle when the signal was sent.
    EXPECT_GE(stopped, 2) << err;
    // Stopped files must not leave their temporary names behind either.
    for (const std::string& name : scratch.names(out)) EXPECT_EQ(name.find(".quillon-tmp-"), std::string::npos) << name;
  }
}

// Standard error going nowhere (a pipe nobody reads, already full) holds the
// printing, never the conversions: every file is converted and renamed into
// place while the first progress line still waits; the program ends once the
// pipe is read.
TEST(Parallel, AStalledStandardErrorHoldsNoConversion) {
  Scratch scratch;
  copyInputs(scratch, {{"small.mzML", "a.mzML"}, {"small.zlib.mzML", "b.mzML"}, {"small.RAW", "c.RAW"}});
  for (const char* jobs : {"1", "2"}) {
    SCOPED_TRACE(jobs);
    const std::string out = scratch.file(std::string("out") + jobs);
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    ::fcntl(pipe[1], F_SETFL, O_NONBLOCK);
    const std::string filler(4096, 'x');
    while (::write(pipe[1], filler.data(), filler.size()) > 0) {
    }
    ::fcntl(pipe[1], F_SETFL, 0);
    std::vector<std::string> args = test_support::programArgv();
    args.insert(args.end(), {scratch.file("a.mzML"), scratch.file("b.mzML"), scratch.file("c.RAW"), "-ms1", "-ms2",
                             "-j", jobs, "-o", out});
    const pid_t child = ::fork();
    if (child == 0) {
      ::dup2(pipe[1], STDERR_FILENO);
      ::dup2(::open("/dev/null", O_WRONLY), STDOUT_FILENO);
      ::close(pipe[0]);
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execvp(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(pipe[1]);
    const auto converted = [&] { return scratch.names(fs::path(out).filename().string()).size() == 6; };
    for (int waited = 0; waited < 30000 && !converted(); waited += 10)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(converted()) << "the conversions waited for standard error";
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, WNOHANG), 0) << "ended before its lines were read";
    std::string err;
    char chunk[4096];
    for (ssize_t n; (n = ::read(pipe[0], chunk, sizeof chunk)) > 0;) err.append(chunk, std::size_t(n));
    ::close(pipe[0]);
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(contains(err, "Summary:")) << err.substr(err.find_first_not_of('x'));
  }
}

// No thread to be had (a process limit reached) ends the batch with a message,
// never an abort; a worker that cannot start leaves its files to the others.
TEST(Parallel, AThreadThatCannotStartEndsInAMessage) {
  Scratch scratch;
  copyInputs(scratch, {{"tiny.pwiz.1.1.mzML", "a.mzML"}, {"three_test_scans.mzML", "b.mzML"}});
  const std::vector<std::string> args = {scratch.file("a.mzML"), scratch.file("b.mzML"), "-ms1", "-ms2", "-j", "2"};
  const std::string preload = "LD_PRELOAD=" + std::string(QUILLON_FEW_THREADS_SHIM);
  const std::string asan = "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0";
  const Ran none = runQuillon(scratch, withArgs(args, {"-o", "none"}), {preload, "QUILLON_TEST_THREADS=0", asan});
  EXPECT_EQ(none.status, 1) << none.err;
  EXPECT_TRUE(contains(none.err, "quillon: cannot start the conversion: ")) << none.err;
  // The console's thread starts, the second worker's does not: the first takes
  // both files, each converted or failed by name (a file may need a thread too).
  const Ran one = runQuillon(scratch, withArgs(args, {"-o", "one"}), {preload, "QUILLON_TEST_THREADS=1", asan});
  EXPECT_TRUE(one.status == 0 || one.status == 1) << one.err;
  EXPECT_TRUE(contains(one.err, "quillon: warning: could not start worker 2 (")) << one.err;
  EXPECT_TRUE(contains(one.err, "); converting with 1\n")) << one.err;
  for (const char* input : {"/a.mzML: ", "/b.mzML: "}) EXPECT_TRUE(contains(one.err, input)) << one.err;
}

// A file's writing stage starts its thread when its first buffer is handed
// over: when it cannot start, the file fails by name and no thread is left
// running (a thread left joinable ended the program with an abort). Workers of
// the batch's pool that cannot start leave their parts to the stage: the file
// is the one written without a limit.
TEST(Parallel, AWritingThreadThatCannotStartFailsTheFileAlone) {
  Scratch scratch;
  copyInputs(scratch, {{"raw/Blank04_29Mar17_Smeagol.raw", "srm.raw"}});  // 4330 SRM scans: full buffers
  const std::string preload = "LD_PRELOAD=" + std::string(QUILLON_FEW_THREADS_SHIM);
  const std::string asan = "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0";
  ASSERT_EQ(runQuillon(scratch, {scratch.file("srm.raw"), "-srm", "-o", "free"}).status, 0);
  const std::vector<std::string> written = scratch.names("free");
  ASSERT_FALSE(written.empty());
  // The console's thread and the reading thread start; then the stage's, then
  // the workers' one by one.
  for (const char* threads : {"2", "3", "4"}) {
    SCOPED_TRACE(std::string("threads: ") + threads);
    const std::string out = std::string("out") + threads;
    const Ran ran = runQuillon(scratch, {scratch.file("srm.raw"), "-srm", "-o", out},
                               {preload, std::string("QUILLON_TEST_THREADS=") + threads, asan});
    if (std::string(threads) == "2") {
      EXPECT_EQ(ran.status, 1) << ran.err;
      EXPECT_TRUE(contains(ran.err, "srm.raw: FAILED in")) << ran.err;
      EXPECT_TRUE(scratch.names(out).empty());
      continue;
    }
    EXPECT_EQ(ran.status, 0) << ran.err;
    ASSERT_EQ(scratch.names(out), written);
    for (const std::string& name : written)
      EXPECT_TRUE(readFile(scratch.file(out + "/" + name)) == readFile(scratch.file("free/" + name))) << name;
  }
}

// With threads for the console and one more only, the mzML pass encodes on its
// reading thread and hashes the input there: the same file as without a limit.
TEST(Parallel, TheMzmlNeedsNoThreadBeyondItsWriter) {
  Scratch scratch;
  copyInputs(scratch, {{"small.RAW", "a.RAW"}});
  const std::vector<std::string> args = {scratch.file("a.RAW"), "--mzml"};
  ASSERT_EQ(runQuillon(scratch, withArgs(args, {"-o", "free"})).status, 0);
  const Ran limited = runQuillon(scratch, withArgs(args, {"-o", "limited"}),
                                 {"LD_PRELOAD=" + std::string(QUILLON_FEW_THREADS_SHIM), "QUILLON_TEST_THREADS=2",
                                  "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"});
  EXPECT_EQ(limited.status, 0) << limited.err;
  const std::string written = readFile(scratch.file("limited/a.mzML"));
  EXPECT_FALSE(written.empty());
  EXPECT_TRUE(written == readFile(scratch.file("free/a.mzML")));
}

}  // namespace
}  // namespace quillon::console_test
