#pragma once
// A fixture for RAW files made or damaged at run time: kept in memory under a
// name, or written into a temporary folder of its own, removed after each test.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "raw/raw_file_reader.h"
#include "raw/thermo_raw_reader.h"

namespace quillon::test {

class ScratchRawFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (std::filesystem::temp_directory_path() / "quillon-raw-XXXXXX").string();
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    dir_ = templ;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Writes the bytes as `name` in the folder; returns the path.
  std::string write(const std::vector<unsigned char>& bytes, const std::string& name) {
    const std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
  }

  // Keeps the bytes in memory under `name`; returns the name, which
  // readEveryScan then opens from memory.
  std::string keep(const std::vector<unsigned char>& bytes, const std::string& name) {
    kept_[name].assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return name;
  }

  // Opens the bytes kept under `path`, else the file, and reads every scan's
  // filter line, trailer values and peaks; a ReaderError propagates.
  void readEveryScan(const std::string& path) const {
    const auto kept = kept_.find(path);
    std::unique_ptr<RawFileReader> reader;
    if (kept != kept_.end()) {
      reader = openRawBytes(path, kept->second);
    } else {
      reader = makeThermoRawReader();
      reader->openFile(path);
    }
    PeakArray peaks;
    for (int s = 1; s <= reader->scanCount(); ++s) {
      reader->scanFilter(s);
      reader->trailerValue(s, "Charge State:");
      reader->trailerValue(s, "Ion Injection Time (ms):");
      reader->peakList(s, peaks);
    }
  }

  std::filesystem::path dir_;
  std::map<std::string, std::string> kept_;
};

}  // namespace quillon::test
