// mzML spectra without filter strings: the reader composes the line from the
// spectrum's metadata and its instrument configuration.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "raw/raw_file_reader.h"
#include "raw/scan_kind.h"

namespace quillon {
namespace {

namespace fs = std::filesystem;

class ComposedMzml : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("quillon_composed_" + std::to_string(::getpid()));
    fs::create_directories(folder_);
    original_ = std::string(QUILLON_TEST_DATA) + "/bad/mini.zlib.mzML";
    std::ifstream in(original_, std::ios::binary);
    std::string text(std::istreambuf_iterator<char>(in), {});
    std::regex filterString(R"(<cvParam[^>]*accession="MS:1000512"[^>]*/>)");
    stripped_ = (folder_ / "no_filter.mzML").string();
    std::ofstream(stripped_, std::ios::binary) << std::regex_replace(text, filterString, "");
  }
  void TearDown() override { fs::remove_all(folder_); }

  fs::path folder_;
  std::string original_;
  std::string stripped_;
};

TEST_F(ComposedMzml, LinesInTheInstrumentStyle) {
  auto reader = makeRawFileReader();
  reader->openFile(stripped_);
  // Analyzer and ionization from instrument configuration IC2; the "d" of the
  // original ("ITMS + c ESI d Full ms2 ...") is not in the metadata.
  EXPECT_EQ(reader->scanFilter(3), "ITMS + c ESI Full ms2 810.79@cid35.00 [210.00-1635.00]");
  EXPECT_EQ(reader->scanFilter(4), "ITMS + c ESI Full ms2 837.34@cid35.00 [220.00-1685.00]");
}

TEST_F(ComposedMzml, ClassifiesLikeTheOriginalLines) {
  auto composed = makeRawFileReader();
  auto original = makeRawFileReader();
  composed->openFile(stripped_);
  original->openFile(original_);
  for (int scan = 1; scan <= original->scanCount(); ++scan) {
    ScanInfo a = classifyScan(*original, scan, ScanFilterSettings());
    ScanInfo b = classifyScan(*composed, scan, ScanFilterSettings());
    EXPECT_EQ(a.kind, b.kind) << scan;
    EXPECT_EQ(a.precursorMz, b.precursorMz) << scan;
  }
}

}  // namespace
}  // namespace quillon
