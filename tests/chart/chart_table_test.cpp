// The table a chart draws: its x axis, the break row after a run's end, the
// time order, and the counts.

#include <cmath>

#include <gtest/gtest.h>

#include "chart/chart_table.h"
#include "chart/wall_clock.h"

namespace {

int64_t At(int h, int m, int s) {
  int64_t seconds = 0;
  EXPECT_TRUE(WallClockSeconds(2026, 12, 24, h, m, s, &seconds));
  return seconds;
}

}  // namespace

TEST(ChartTableTest, DatedReadingsWithRunEndsGiveATimeAxisWithBreaks) {
  ChartCollector collector("\t");
  for (const char* line : {"2026-12-24\t05:00:01\t1 10", "2026-12-24\t05:00:02\tERR",
                           "2026-12-24\t05:00:03\t2",
                           "Exit Code: 50 at 05:00:04 on 12-24-2026",
                           "2026-12-24\t06:00:00\t3 30"}) {
    collector.AddLine(line);
  }
  ChartTable table = collector.Table();
  EXPECT_TRUE(table.time_axis);
  EXPECT_EQ(table.series, 2u);
  EXPECT_EQ(table.records, 4u);
  EXPECT_EQ(table.readings, 3u);
  EXPECT_EQ(table.without_value, 1u);
  ASSERT_EQ(table.Rows(), 4u);  // three readings and a break
  EXPECT_EQ(table.x[0], At(5, 0, 1));
  EXPECT_EQ(table.Value(0, 1), 10);
  EXPECT_TRUE(std::isnan(table.Value(1, 1)));  // the second number is missing
  EXPECT_EQ(table.gap[2], 1);
  EXPECT_EQ(table.x[2], At(5, 0, 4));
  EXPECT_EQ(table.x[3], At(6, 0, 0));
  ASSERT_EQ(table.run_ends.size(), 1u);
  EXPECT_EQ(table.run_ends[0].exit_code, 50);
  EXPECT_EQ(table.first_seconds, At(5, 0, 1));
  EXPECT_EQ(table.last_seconds, At(6, 0, 0));
}

TEST(ChartTableTest, WithoutDatesTheXAxisIsTheRecordNumber) {
  ChartCollector collector("\t");
  // One undated reading is enough: times and record numbers do not mix.
  for (const char* line : {"2026-12-24\t05:00:01\t1", "no number", "3",
                           "Exit Code: 51 at 05:00:04 on 12-24-2026", "4"}) {
    collector.AddLine(line);
  }
  ChartTable table = collector.Table();
  EXPECT_FALSE(table.time_axis);
  EXPECT_EQ(table.undated, 2u);
  ASSERT_EQ(table.Rows(), 4u);
  EXPECT_EQ(table.x[0], 1);    // record 1
  EXPECT_EQ(table.x[1], 3);    // record 3: record 2 had no number
  EXPECT_EQ(table.x[2], 3.5);  // the run ended after record 3
  EXPECT_EQ(table.gap[2], 1);
  EXPECT_EQ(table.x[3], 4);
  EXPECT_TRUE(table.has_time);  // the title still names the times logged
}

TEST(ChartTableTest, TimesOutOfOrderAreSortedKeepingEqualTimesInFileOrder) {
  // A clock put back between two runs.
  ChartCollector collector("\t");
  for (const char* line : {"2026-12-24\t05:00:05\t1", "2026-12-24\t05:00:05\t2",
                           "2026-12-24\t05:00:01\t3"}) {
    collector.AddLine(line);
  }
  ChartTable table = collector.Table();
  ASSERT_EQ(table.Rows(), 3u);
  EXPECT_EQ(table.Value(0, 0), 3);
  EXPECT_EQ(table.Value(1, 0), 1);
  EXPECT_EQ(table.Value(2, 0), 2);
}
