// The reduction of long tables: every bucket keeps each series' first,
// lowest, highest and last value, so spikes survive; the counts stay exact.

#include <cmath>
#include <limits>
#include <set>

#include <gtest/gtest.h>

#include "chart/bucket_reduction.h"

namespace {

ChartTable Table(size_t rows, size_t series) {
  ChartTable table;
  table.series = series;
  for (size_t row = 0; row < rows; ++row) {
    table.x.push_back(static_cast<double>(row));
    table.gap.push_back(0);
    for (size_t s = 0; s < series; ++s) table.values.push_back(static_cast<double>(s * 1000 + row % 7));
  }
  table.readings = table.records = rows;
  return table;
}

}  // namespace

TEST(BucketReductionTest, KeepsFirstLowestHighestAndLastOfEachBucket) {
  // 100 rows in 10 buckets of 10: values 5 everywhere, a spike up at row 13
  // and one down at row 57.
  ChartTable table = Table(100, 1);
  for (double& v : table.values) v = 5;
  table.values[13] = 99;
  table.values[57] = -99;
  std::vector<size_t> kept = ReducedRows(table, 10);
  std::set<size_t> rows(kept.begin(), kept.end());
  EXPECT_EQ(rows.size(), kept.size());  // no row twice
  EXPECT_TRUE(std::is_sorted(kept.begin(), kept.end()));
  EXPECT_TRUE(rows.count(13));
  EXPECT_TRUE(rows.count(57));
  for (size_t b = 0; b < 10; ++b) {
    EXPECT_TRUE(rows.count(b * 10)) << b;      // first
    EXPECT_TRUE(rows.count(b * 10 + 9)) << b;  // last
  }
  // Flat buckets keep first and last only (their minimum and maximum are the
  // first row); the two spiky buckets one row more each.
  EXPECT_EQ(kept.size(), 10u * 2 + 2);
}

TEST(BucketReductionTest, EachSeriesKeepsItsOwnExtremesAndBreaksStay) {
  ChartTable table = Table(40, 2);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  table.values[2 * 5 + 0] = 500;   // series 1 high at row 5
  table.values[2 * 6 + 1] = -500;  // series 2 low at row 6
  table.gap[20] = 1;               // a run ended here
  table.values[2 * 20] = table.values[2 * 20 + 1] = nan;
  std::vector<size_t> kept = ReducedRows(table, 1);
  std::set<size_t> rows(kept.begin(), kept.end());
  EXPECT_TRUE(rows.count(5));
  EXPECT_TRUE(rows.count(6));
  EXPECT_TRUE(rows.count(20));
  // Each side of the break is a bucket of its own: its ends are kept.
  EXPECT_TRUE(rows.count(0) && rows.count(19) && rows.count(21) && rows.count(39));
}

TEST(BucketReductionTest, SmallTablesStayWholeAndLargeOnesKeepTheirCounts) {
  ChartTable small = Table(kReductionThreshold, 1);
  ChartTable same = ReduceIfLarge(small);
  EXPECT_FALSE(same.reduced);
  EXPECT_EQ(same.Rows(), kReductionThreshold);

  ChartTable large = Table(1000000, 2);
  large.without_value = 17;
  large.records += 17;
  ChartTable reduced = ReduceIfLarge(large);
  EXPECT_TRUE(reduced.reduced);
  // Exact counts: the page reports the log, not the rows drawn.
  EXPECT_EQ(reduced.records, 1000017u);
  EXPECT_EQ(reduced.readings, 1000000u);
  EXPECT_EQ(reduced.without_value, 17u);
  // At most first, low, high and last per bucket; both series cycle alike,
  // so they pick the same rows.
  EXPECT_LE(reduced.Rows(), 4 * kReductionBuckets);
  EXPECT_GE(reduced.Rows(), 2 * kReductionBuckets);
  EXPECT_EQ(reduced.values.size(), reduced.Rows() * 2);
  EXPECT_EQ(reduced.x.front(), 0);
  EXPECT_EQ(reduced.x.back(), 999999);
  double low = 1e9, high = -1e9;
  for (size_t row = 0; row < reduced.Rows(); ++row) {
    low = std::min(low, reduced.Value(row, 0));
    high = std::max(high, reduced.Value(row, 0));
  }
  EXPECT_EQ(low, 0);
  EXPECT_EQ(high, 6);
}
