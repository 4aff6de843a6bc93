// The workers a file borrows: whether there are none (every side works its own
// items), one, or several shared with another file converting at the same
// time, each file is the same bytes, in every output, as converted alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "engine/conversion_run.h"
#include "engine/ordered_pool.h"
#include "msmat_test_support.h"

namespace quillon {
namespace {

using msmat_test::readFile;
using msmat_test::ScratchDir;
using engine_test::RecordingStatus;

const std::string DataDir = QUILLON_TEST_DATA;

struct Input {
  const char* path;
  const char* flags;  // the outputs asked for
};

// mzML peaks decoded on the workers, a RAW file's 4330 scans in full buffers
// whose parts the workers encode, and the mzML of both.
const Input Inputs[] = {
    {"small.mzML", "ms1 ms2 mgf mzml"},
    {"raw/Blank04_29Mar17_Smeagol.raw", "srm mzml"},
};

ConversionSettings settingsFor(const Input& input, bool compressed, const ScratchDir& dir) {
  ConversionSettings s;
  const std::string flags = input.flags;
  s.outputMs1 = flags.find("ms1") != std::string::npos;
  s.outputMs2 = flags.find("ms2") != std::string::npos;
  s.outputSrm = flags.find("srm") != std::string::npos;
  s.outputMgf = flags.find("mgf") != std::string::npos;
  s.outputMzml = flags.find("mzml") != std::string::npos;
  s.binaryOutput = s.compressOutput = compressed;
  s.outputDirectory = dir.path().string();
  return s;
}

// Every file in `dir`, by name.
std::map<std::string, std::string> filesIn(const ScratchDir& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    files[entry.path().filename().string()] = readFile(entry.path().string());
  return files;
}

std::map<std::string, std::string> convertedOn(WorkerPool* workers, const Input& input, bool compressed,
                                               const std::string& name) {
  const ScratchDir dir(name);
  RecordingStatus status;
  const FileOutcome file =
      convertFile(settingsFor(input, compressed, dir), DataDir + "/" + input.path, {}, status, makeRawFileReader,
                  workers);
  EXPECT_TRUE(file.converted) << file.error;
  return filesIn(dir);
}

TEST(SharedWorkers, AFileIsTheSameBytesOnAnyNumberOfWorkers) {
  for (const Input& input : Inputs) {
    for (const bool compressed : {false, true}) {
      SCOPED_TRACE(std::string(input.path) + (compressed ? ", compressed" : ", text"));
      const auto alone = convertedOn(nullptr, input, compressed, "alone");
      ASSERT_GE(alone.size(), 2u);
      for (const unsigned threads : {0u, 1u, 3u}) {
        WorkerPool workers(threads);
        const auto files = convertedOn(&workers, input, compressed, "pool" + std::to_string(threads));
        EXPECT_EQ(files.size(), alone.size()) << threads << " workers";
        for (const auto& [name, bytes] : files)
          EXPECT_TRUE(alone.count(name) > 0 && alone.at(name) == bytes) << name << ", " << threads << " workers";
        EXPECT_LE(workers.started(), threads);
      }
    }
  }
}

// Two files at once on one pool of two workers, as under -j 2.
TEST(SharedWorkers, TwoFilesAtOnceShareOnePool) {
  const auto mzmlAlone = convertedOn(nullptr, Inputs[0], true, "mzml_alone");
  const auto rawAlone = convertedOn(nullptr, Inputs[1], true, "raw_alone");
  WorkerPool workers(2);
  std::map<std::string, std::string> mzml, raw;
  std::thread other([&] { raw = convertedOn(&workers, Inputs[1], true, "raw_shared"); });
  mzml = convertedOn(&workers, Inputs[0], true, "mzml_shared");
  other.join();
  EXPECT_TRUE(mzml == mzmlAlone);
  EXPECT_TRUE(raw == rawAlone);
  EXPECT_LE(workers.started(), 2u);
}

}  // namespace
}  // namespace quillon
