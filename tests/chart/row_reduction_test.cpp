// The rows a chart keeps: whole up to the threshold, then each bucket's
// first, lowest, highest and last value of every series, so that spikes
// survive in bounded memory however long the log; breaks and pauses.

#include <algorithm>
#include <cmath>
#include <set>

#include <gtest/gtest.h>

#include "chart/row_reduction.h"

namespace {

// Leaving out v1 makes it NaN, and then the reducer is told there is one value, so the second slot
// is never passed on.
void Add(RowReducer* reducer, double x, double v0, double v1 = NAN) {
  SeriesValue values[2] = {{0, v0, true}, {1, v1, !std::isnan(v1)}};
  reducer->AddReading(x, values, std::isnan(v1) ? 1 : 2);
}

// The values lie row after row in one flat vector: with two series, row 3 of series 1 is at 3 * 2
// + 1 = 7.
std::vector<double> Column(const ReducedRows& rows, size_t series) {
  std::vector<double> out;
  for (size_t row = 0; row < rows.x.size(); ++row) out.push_back(rows.values[row * rows.series + series]);
  return out;
}

}  // namespace

TEST(RowReductionTest, SpikesFirstAndLastSurviveAndRowsStaySorted) {
  // A threshold of 99 against 100 readings goes over it by just one, which must be enough to start
  // the reduction.
  RowReducer reducer(99, 10);
  for (int i = 0; i < 100; ++i) Add(&reducer, i, i == 13 ? 99 : i == 57 ? -99 : 5);
  ReducedRows rows = reducer.Rows(1, 0);
  EXPECT_TRUE(rows.reduced);
  EXPECT_TRUE(std::is_sorted(rows.x.begin(), rows.x.end()));
  EXPECT_EQ(std::set<double>(rows.x.begin(), rows.x.end()).size(), rows.x.size());  // no row twice
  std::set<double> xs(rows.x.begin(), rows.x.end());
  EXPECT_TRUE(xs.count(13) && xs.count(57) && xs.count(0) && xs.count(99));
  std::vector<double> v = Column(rows, 0);
  EXPECT_EQ(*std::max_element(v.begin(), v.end()), 99);
  EXPECT_EQ(*std::min_element(v.begin(), v.end()), -99);
  // Flat buckets keep their first and last row only.
  EXPECT_LE(rows.x.size(), 2u * 10 + 2);
}

TEST(RowReductionTest, SmallTablesStayWholeAndBreaksInARowAreOne) {
  RowReducer reducer;
  // Exactly the threshold is still whole; only a further reading would start the reduction.
  for (size_t i = 0; i < kReductionThreshold; ++i) Add(&reducer, static_cast<double>(i), 1);
  reducer.AddBreak(kReductionThreshold + 0.5);
  reducer.AddBreak(kReductionThreshold + 0.7);  // a run that held no reading
  ReducedRows rows = reducer.Rows(1, 0);
  EXPECT_FALSE(rows.reduced);
  // Two breaks with no reading between them share one row, hence the threshold plus 1 and not plus
  // 2.
  ASSERT_EQ(rows.x.size(), kReductionThreshold + 1);
  EXPECT_EQ(rows.breaks.back(), 1);
  EXPECT_TRUE(std::isnan(rows.values.back()));
}

TEST(RowReductionTest, AMillionReadingsKeepEachSeriesExtremesInBoundedRows) {
  RowReducer reducer;
  for (int i = 0; i < 1000000; ++i) Add(&reducer, i, i % 7, 1000 - i % 5);
  // The break comes after all readings but belongs in their middle. Since the last row must still
  // be 999999, breaks are placed by x and not by order of arrival.
  reducer.AddBreak(500000.5);
  EXPECT_EQ(reducer.Readings(), 1000000u);
  ReducedRows rows = reducer.Rows(2, 0);
  EXPECT_TRUE(rows.reduced);
  // Four rows a bucket is the limit for both series together, not for each; the break row needs
  // room on top.
  EXPECT_LE(rows.x.size(), 4 * kReductionBuckets + 2);
  EXPECT_GE(rows.x.size(), kReductionBuckets);
  EXPECT_EQ(rows.x.front(), 0);
  EXPECT_EQ(rows.x.back(), 999999);
  EXPECT_EQ(std::count(rows.breaks.begin(), rows.breaks.end(), 1), 1);
  std::vector<double> a = Column(rows, 0), b = Column(rows, 1);
  // The break row holds NaN, which is no extreme. A column without any number would give infinity
  // and fail the checks below.
  auto finite_min = [](const std::vector<double>& v) {
    double m = INFINITY;
    for (double x : v) if (!std::isnan(x)) m = std::min(m, x);
    return m;
  };
  auto finite_max = [](const std::vector<double>& v) {
    double m = -INFINITY;
    for (double x : v) if (!std::isnan(x)) m = std::max(m, x);
    return m;
  };
  EXPECT_EQ(finite_min(a), 0);
  EXPECT_EQ(finite_max(a), 6);
  EXPECT_EQ(finite_min(b), 996);
  EXPECT_EQ(finite_max(b), 1000);
}

TEST(RowReductionTest, ARangeThatKeepsGrowingStaysWithinTheBuckets) {
  // The first rows span a second, the last a year: the buckets widen.
  RowReducer reducer(100, 50);
  double x = 0;
  for (int i = 0; i < 200000; ++i) {
    // The integer division raises the step every 100 rows, from 0.001 at the start to 2 at the
    // end, so x ends near 200100.
    x += 1e-3 * (1 + i / 100);
    Add(&reducer, x, std::sin(i));
  }
  ReducedRows rows = reducer.Rows(1, 0);
  EXPECT_LE(rows.x.size(), 4u * 50);
  // Exact equality holds only if a kept row carries the reading's own x, not a bucket's edge or
  // middle.
  EXPECT_EQ(rows.x.back(), x);
  EXPECT_TRUE(std::is_sorted(rows.x.begin(), rows.x.end()));
}

TEST(RowReductionTest, PausesLongerThanTheLimitBreakTheCurve) {
  for (bool reduced : {false, true}) {
    SCOPED_TRACE(reduced ? "reduced" : "whole");
    RowReducer reducer(reduced ? 100 : kReductionThreshold, 50);
    for (int i = 0; i < 1000; ++i) Add(&reducer, i, 1);
    for (int i = 5000; i < 6000; ++i) Add(&reducer, i, 2);
    // Readings are 1 apart except for the jump from 999 to 5000, which is 4001 and over the limit
    // of 10. Kept rows can lie further apart than the readings did, so the pause has to be judged
    // between readings, or the reduced case would count more than one.
    ReducedRows rows = reducer.Rows(1, 10);
    EXPECT_EQ(rows.reduced, reduced);
    EXPECT_EQ(rows.pauses, 1u);
    auto at = std::find(rows.breaks.begin(), rows.breaks.end(), 1);
    ASSERT_NE(at, rows.breaks.end());
    size_t row = static_cast<size_t>(at - rows.breaks.begin());
    EXPECT_EQ(rows.x[row - 1], 999);
    EXPECT_EQ(rows.x[row + 1], 5000);
    // The limit belongs to the call, so one reducer can be asked again with another and the
    // earlier breaks leave no trace.
    EXPECT_EQ(reducer.Rows(1, 0).pauses, 0u);     // 0: never
    EXPECT_EQ(reducer.Rows(1, 5000).pauses, 0u);  // a longer limit
  }
}
