// The MSMAT header, byte for byte.
#include "matrix/msmat_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "matrix/ms1_matrix_builder.h"

namespace quillon {
namespace {

// Builds the string byte by byte because a literal holding zero bytes would end at the first of
// them when turned into a std::string.
std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += static_cast<char>(v);
  return out;
}

// m/z 400.0, 400.5, 401.0, 401.5 and retention times 1.5, 2.0.
const std::string ExampleHeader =
    "_MSMAT_V1_\n"
    "array_type:5,scans\n"
    "mzs:16," +
    bytes({0x00, 0x00, 0xC8, 0x43, 0x00, 0x40, 0xC8, 0x43, 0x00, 0x80, 0xC8, 0x43, 0x00, 0xC0, 0xC8, 0x43}) +
    "\nrts:8," + bytes({0x00, 0x00, 0xC0, 0x3F, 0x00, 0x00, 0x00, 0x40}) + "\nbin_size:4," +
    bytes({0x00, 0x00, 0x80, 0xBF}) + "\n_END_MSMAT_HEADER_\n";

TEST(MsmatHeader, WorkedExampleIs104Bytes) {
  MessageLog quiet;
  // The upper bound is left out: 400.0 to 402.0 in steps of 0.5 gives four m/z values, which at 4
  // bytes each make the 16 in the "mzs" field.
  ms1_matrix_builder b(0.5, {1.5f, 2.0f}, 400.0, 402.0, quiet);
  ASSERT_EQ(ExampleHeader.size(), 104u);
  EXPECT_EQ(b.writer().header(), ExampleHeader);
}

TEST(MsmatHeader, BinSizeFieldIsMinusOneWhateverTheWidth) {
  MessageLog quiet;
  ms1_matrix_builder b(0.01, {1.0f}, 0.0, 2000.0, quiet);
  const std::string h = b.writer().header();
  // A range of 2000 at width 0.01 has 200000 values of 4 bytes each, hence 800000.
  EXPECT_NE(h.find("mzs:800000,"), std::string::npos);
  EXPECT_NE(h.find("rts:4,"), std::string::npos);
  // The end line takes 19 characters with its newline, and the field before it 16: 11 of text, 4
  // of value and a newline.
  EXPECT_EQ(h.substr(h.size() - 19 - 16), "bin_size:4," + bytes({0x00, 0x00, 0x80, 0xBF}) +
                                              "\n_END_MSMAT_HEADER_\n");
}

TEST(MsmatHeader, OtherArrayTypesAreChroms) {
  ms1_matrix m;
  m.set_mz_values({1.0f});
  const std::string h = msmat_writer(m).header();
  // The first line takes 11 characters with its newline, and the expected field is 20 long.
  EXPECT_EQ(h.substr(11, 20), "array_type:6,chroms\n");
}

TEST(MsmatHeader, WriteHeaderWritesTheBytesAndReportsAFailedWrite) {
  MessageLog quiet;
  ms1_matrix_builder b(0.5, {1.5f, 2.0f}, 400.0, 402.0, quiet);
  const auto dir = std::filesystem::path(testing::TempDir()) / "msmat_writer_test";
  std::filesystem::create_directories(dir);
  const auto path = (dir / "h.msmat").string();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(b.writer().write_header(f), 1);
  // Closing flushes the buffered bytes, so the size can be checked only after it.
  ASSERT_EQ(std::fclose(f), 0);
  EXPECT_EQ(std::filesystem::file_size(path), 104u);
  f = std::fopen(path.c_str(), "rb");  // not writable
  ASSERT_NE(f, nullptr);
  // The stream is open for reading only, so the write fails and must be reported as 0.
  EXPECT_EQ(b.writer().write_header(f), 0);
  std::fclose(f);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace quillon
