// --print-outputs through the executable, held against what a conversion with
// the same arguments writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "console_support.h"

namespace quillon::console_test {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;
const std::string Data = QUILLON_TEST_DATA;

// std::getline cuts the newline off, so a text ending in one gives no extra entry, while a blank
// line in between gives an empty string that no written file can match.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The regular files under `folder` (relative to the scratch folder), named as
// a run in the scratch folder names them.
std::set<std::string> filesIn(const Scratch& scratch, const std::string& folder) {
  // The folder name is put straight in front of the file name, so it must be empty or end in a
  // slash: "out/" gives "out/nodot.ms2". Subfolders are left out, which keeps "in" from showing
  // when the scratch folder itself is listed.
  std::set<std::string> out;
  std::error_code ignored;
  // With the error code passed in, a folder that does not exist yields no entries instead of an
  // exception. The listing before a conversion into "out" relies on this, as that folder is not
  // there yet.
  for (const auto& entry : fs::directory_iterator(scratch.file(folder), ignored)) {
    if (entry.is_regular_file()) out.insert(folder + entry.path().filename().string());
  }
  return out;
}

// Inputs under the names users give them: a dot inside the base name, gzip
// files ending in ".gz" and ".GZ", and a name without a dot.
const Args Inputs = {"in/run.v2.mzML", "in/packed.mzML.gz", "in/LOUD.MZXML.GZ", "in/nodot"};

// It returns void because ASSERT_EQ can only be used in such a function.
void makeInputs(const Scratch& scratch) {
  fs::create_directory(scratch.file("in"));
  fs::copy_file(Data + "/small.mzML", scratch.file("in/run.v2.mzML"));
  fs::copy_file(Data + "/small.mzML", scratch.file("in/nodot"));
  fs::copy_file(Data + "/small.mzML", scratch.file("in/packed.mzML"));
  fs::copy_file(Data + "/small.zlib.mzXML", scratch.file("in/LOUD.MZXML"));
  // gzip puts the packed file in place of the plain one, so only packed.mzML.gz is left under that
  // name. The quotes keep a scratch path with spaces in one piece for the shell.
  ASSERT_EQ(std::system(("gzip '" + scratch.file("in/packed.mzML") + "'").c_str()), 0);
  ASSERT_EQ(std::system(("gzip -S .GZ '" + scratch.file("in/LOUD.MZXML") + "'").c_str()), 0);
}

TEST(PrintOutputs, NamesWhatTheConversionWrites) {
  Scratch scratch;
  makeInputs(scratch);
  // Each set is combined with four forms and two folders, 48 conversions in all, each with its own
  // printing run. An empty list in the two other tables stands for leaving those options out.
  const Args kindSets[] = {{"-ms1", "-ms2", "-ms3", "-zs", "-uzs", "-srm"},
                           {"-msmat"},
                           {"-ms2", "-msmat", "--report"},
                           {"-ms1", "--report-only"},
                           {"--mzml", "--mgf"},
                           {"-ms2", "--mgf", "--mzml", "--mzml-numpress", "--report"}};
  const Args forms[] = {{}, {"-b"}, {"-b", "-c"}, {"-c"}};
  const Args folders[] = {{}, {"-o", "out"}};
  for (const Args& kinds : kindSets) {
    for (const Args& form : forms) {
      for (const Args& folder : folders) {
        Args args = Inputs;
        // The options follow the inputs in a fixed order: kinds, form, folder. Both runs are given
        // this same list, the printing one with its own option in front.
        for (const Args* part : {&kinds, &form, &folder}) args.insert(args.end(), part->begin(), part->end());
        std::string trace;
        for (const std::string& a : args) trace += a + " ";
        SCOPED_TRACE(trace);
        Args asking = args;
        asking.insert(asking.begin(), "--print-outputs");
        const Ran printed = runQuillon(scratch, asking);
        ASSERT_EQ(printed.status, 0) << printed.err;
        // Without -o the files are expected in the scratch folder itself, so the prefix is empty
        // and the names carry no folder.
        const std::string where = folder.empty() ? "" : "out/";
        // This has to come before the conversion. The end of the previous round removed the
        // folder, so if it exists here the printing run made it.
        EXPECT_FALSE(fs::exists(scratch.file("out"))) << "printing made the output folder";
        const std::set<std::string> before = filesIn(scratch, where);
        // TMPDIR points to the input folder, which the listings do not look into, so a temporary
        // file put there is not taken for an output.
        const Ran ran = runQuillon(scratch, args, {"TMPDIR=" + scratch.file("in")});
        ASSERT_EQ(ran.status, 0) << ran.err;
        std::set<std::string> written;
        // set_difference needs both ranges sorted, which std::set guarantees. It sees new names
        // only, not files written over, and so depends on the clearing at the end of each round.
        std::ranges::set_difference(filesIn(scratch, where), before, std::inserter(written, written.end()));
        const std::vector<std::string> names = lines(printed.out);
        // Comparing as sets leaves the order to the next test. A set would also hide a repeated
        // name, hence the count that follows.
        EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), written);
        EXPECT_EQ(names.size(), written.size()) << "a name printed twice";
        // The next round often writes the same names again, and a file left here would then count
        // as already present and be missing from the difference.
        for (const std::string& name : written) fs::remove(scratch.file(name));
        fs::remove_all(scratch.file("out"));
      }
    }
  }
}

// Input order, then the order of the kinds, whatever order the options come in.
TEST(PrintOutputs, OneNamePerLineInInputThenKindOrder) {
  // Neither input is created, so the names have to come from the arguments alone and status 0
  // shows that printing does not need the files.
  Scratch scratch;
  const Ran ran = runQuillon(scratch, {"--print-outputs", "b/second.raw", "--report", "-msmat", "-ms2",
                                       "-ms1", "a/first.mzML.gz", "-path", "/data/converted"});
  ASSERT_EQ(ran.status, 0) << ran.err;
  // Eleven lines: five for each of the two inputs and then the batch page, which belongs to no
  // single input. The ending ".mzML.gz" goes as a whole, giving "first.ms1", and the input's own
  // folder gives way to the one after -path.
  EXPECT_EQ(ran.out,
            "/data/converted/second.ms1\n/data/converted/second.ms2\n/data/converted/second.msmat\n"
            "/data/converted/second.qc.html\n/data/converted/second.mzQC\n/data/converted/first.ms1\n"
            "/data/converted/first.ms2\n/data/converted/first.msmat\n/data/converted/first.qc.html\n"
            "/data/converted/first.mzQC\n/data/converted/quillon-batch.qc.html\n");
  EXPECT_EQ(ran.err, "");
}

TEST(PrintOutputs, UsageErrorsAreRefusedAsForAConversion) {
  struct Case {
    Args args;
    // Only a part of the message, looked for anywhere in the error output.
    const char* says;
  };
  // In the third case the folders differ but the base name does not: a/run.raw and b/run.mzML
  // would both write run.ms2.
  const Case cases[] = {
      {{"--print-outputs", "-ms2"}, "quillon: no input file given"},
      {{"--print-outputs", "run.raw"}, "quillon: no output kind selected"},
      {{"--print-outputs", "-ms2", "a/run.raw", "b/run.mzML"}, "would write the same output files (run.*)"},
      {{"--print-outputs=yes", "-ms2", "run.raw"}, "quillon: --print-outputs takes no value"},
      {{"--print-outputs", "-ms2", "run.raw", "--min-peaks", "-1"},
       "quillon: --min-peaks -1: Enter an integer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    Scratch scratch;
    const Ran ran = runQuillon(scratch, c.args);
    EXPECT_EQ(ran.status, 2);
    // Whoever reads the names from standard output must get none on an error, so the message goes
    // to the error output alone.
    EXPECT_EQ(ran.out, "");
    EXPECT_NE(ran.err.find(c.says), std::string::npos) << ran.err;
  }
}

}  // namespace
}  // namespace quillon::console_test
