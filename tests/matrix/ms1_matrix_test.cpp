// The matrix classes: virtual operations of the base and the scan matrix, the
// grid and its diagnostics.
#include "matrix/ms1_matrix.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace quillon {
namespace {

using Floats = std::vector<float>;

// A scan matrix of three retention times over four m/z values, grid created.
class ScanMatrix : public testing::Test {
 protected:
  // The axes go in before init_data because it sizes the rows from them. take() empties the log,
  // so each test that looks at said afterwards sees only the messages it caused itself.
  void SetUp() override {
    m.set_mz_values({100.0f, 101.0f, 102.0f, 103.0f});
    m.set_retention_times({1.0f, 2.0f, 3.0f});
    m.init_data();
    initOutput = said.take();
  }
  // The log is declared before the matrix because m is constructed from it, and members are built
  // in the order of their declaration.
  MessageLog said;
  ms1_matrix_scans m{said};
  std::string initOutput;
};

TEST_F(ScanMatrix, InitDataGivesOneRowPerRetentionTimeAndSaysSo) {
  EXPECT_EQ(initOutput, "allocated matrix:3,4\nmatrix size:3\n");
  EXPECT_EQ(m.array_type(), 1);
  EXPECT_EQ(m.bin_size(), -1.0f);
  // The pair holds the m/z count first and the row count second, the reverse of the "3,4" in the
  // log line.
  EXPECT_EQ((m.get_data_dim()), (std::pair<std::int32_t, std::int32_t>(4, 3)));
  EXPECT_EQ(m.data()->row_count(), 3);
  EXPECT_EQ(m.data()->row_length(), 4);
  try {
    m.init_data();
    FAIL() << "second init_data accepted";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "data in ms1_matrix::init_data is already set!");
  }
}

TEST_F(ScanMatrix, RowsCostNothingUntilWritten) {
  for (std::int32_t r = 0; r < 3; ++r) EXPECT_FALSE(m.data()->row_allocated(r));
  // Reading a row or column that was never written gives zeros at full length and leaves the row
  // unallocated; two values in set_row are enough to allocate row 1, and that row alone.
  EXPECT_EQ(m.get_row(1), Floats(4, 0.0f));
  EXPECT_EQ(m.get_column(2), Floats(3, 0.0f));
  EXPECT_FALSE(m.data()->row_allocated(1));
  m.set_row({5.0f, 6.0f}, 1);
  EXPECT_TRUE(m.data()->row_allocated(1));
  EXPECT_FALSE(m.data()->row_allocated(0));
}

TEST_F(ScanMatrix, RowsAndColumnsReadBackWhatWasSet) {
  m.set_row({1.0f, 2.0f, 3.0f, 4.0f, 99.0f}, 0);  // the extra value does not fit the row
  m.set_row({5.0f}, 2);
  m.set_column({7.0f, 8.0f}, 3);                 // rows beyond the values stay as they are
  // The 7 from set_column replaces the 4 set before it. Row 1 has only its 8 from the column, and
  // row 2 keeps 0 there because two values reach rows 0 and 1 only.
  EXPECT_EQ(m.get_row(0), (Floats{1.0f, 2.0f, 3.0f, 7.0f}));
  EXPECT_EQ(m.get_row(1), (Floats{0.0f, 0.0f, 0.0f, 8.0f}));
  EXPECT_EQ(m.get_row(2), (Floats{5.0f, 0.0f, 0.0f, 0.0f}));
  Floats out;
  m.copy_column(0, out);
  EXPECT_EQ(out, (Floats{1.0f, 0.0f, 5.0f}));
  m.copy_row(2, out);
  EXPECT_EQ(out, (Floats{5.0f, 0.0f, 0.0f, 0.0f}));
  // Both indexes are one past the end: there are rows 0 to 2 and columns 0 to 3.
  EXPECT_THROW(m.get_row(3), std::out_of_range);
  EXPECT_THROW(m.set_column({1.0f}, 4), std::out_of_range);
}

TEST_F(ScanMatrix, TrimDropsRetentionTimesWithTheirRows) {
  m.set_row({1.0f}, 0);
  m.set_row({2.0f}, 1);
  m.set_row({3.0f}, 2);
  m.trim_front(1);
  EXPECT_EQ(m.retention_times(), (Floats{2.0f, 3.0f}));
  EXPECT_EQ(m.get_column(0), (Floats{2.0f, 3.0f}));
  // Two rows are left here, so a count of 5 takes both and does not throw.
  m.trim_back(5);  // more than there are
  EXPECT_TRUE(m.retention_times().empty());
  EXPECT_EQ(m.data()->row_count(), 0);
}

TEST_F(ScanMatrix, NumRtsSaysItsCount) {
  EXPECT_EQ(m.num_rts(), 3);
  EXPECT_EQ(said.take(), "num_rts:3\n");
  EXPECT_EQ(m.num_mz(), 4);
}

TEST(BaseMatrix, AnswersWithNothingAndRefusesToTrim) {
  MessageLog said;
  ms1_matrix m(0, said);
  m.set_mz_values({100.0f, 101.0f});
  m.set_retention_times({1.0f, 2.0f, 3.0f});
  // The axes hold two and three values, yet the base class counts neither of them.
  EXPECT_EQ(m.num_rts(), 0);
  EXPECT_EQ(m.num_mz(), 0);
  EXPECT_TRUE(m.get_row(0).empty());
  EXPECT_TRUE(m.get_column(0).empty());
  for (auto trim : {&ms1_matrix::trim_front, &ms1_matrix::trim_back}) {
    try {
      (m.*trim)(1);
      FAIL() << "trim accepted";
    } catch (const std::logic_error& e) {
      EXPECT_STREQ(e.what(), "virt hell");
    }
  }
  // One row per m/z value, each as long as the retention-time axis.
  m.init_data();
  // text() shows the whole log since construction, so the calls above must have written nothing.
  EXPECT_EQ(said.text(),
            "called virtual get_data_dim()!\nallocated matrix:2,3\nmatrix size:2\n");
}

TEST(MatrixData, ReleaseFreesOnlyWithTheLastShare) {
  ms1_matrix_data d(2, 3);
  d.row(0)[1] = 4.0f;
  d.share();
  // share() makes two holders, so the first release only gives one up and the values stay
  // readable; the second reports that the data is gone.
  EXPECT_FALSE(d.release());
  EXPECT_EQ(d.value(0, 1), 4.0f);
  EXPECT_TRUE(d.release());
}

}  // namespace
}  // namespace quillon
