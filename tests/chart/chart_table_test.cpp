// The table a chart draws: its x axis, readings spread across their logged
// second, the break rows after a run's end and at a pause, --from / --to,
// --match, and the counts.

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chart/chart_table.h"
#include "chart/wall_clock.h"

namespace {

// Feeds log lines one at a time to a ChartCollector, takes the finished ChartTable from Table()
// and checks its rows and counters. Expected times come from WallClockSeconds and dated lines from
// WallClockText, so both directions of the conversion have to agree. At gives seconds on 24
// December 2026, the day the log lines carry. A row is either a reading or a break with gap set,
// so breaks are left out where a whole column of values is compared.
int64_t At(int h, int m, int s) {
  int64_t seconds = 0;
  EXPECT_TRUE(WallClockSeconds(2026, 12, 24, h, m, s, &seconds));
  return seconds;
}

// Position 10 is the blank between date and time; a tab there gives the date, tab, time, tab, data
// form of a log line.
std::string Line(int64_t seconds, const std::string& data) {
  std::string text = WallClockText(seconds);  // "yyyy-mm-dd hh:mm:ss"
  text[10] = '\t';
  return text + "\t" + data;
}

std::vector<double> Values(const ChartTable& table, size_t series) {
  std::vector<double> out;
  for (size_t row = 0; row < table.Rows(); ++row) {
    // A break row holds NaN, which equals nothing, so one left in would make every comparison of
    // vectors fail.
    if (!table.gap[row]) out.push_back(table.Value(row, series));
  }
  return out;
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
  // ERR counts as a record without a value, the Exit Code line as no record: 3 readings + 1
  // without a value = 4.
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
  // Three data lines lack a date, but the one without a number is not counted here, only 3 and 4.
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
  // The values are the order of arrival, so 3, 1, 2 shows both the move of 05:00:01 to the front
  // and the kept order of the two readings at 05:00:05.
  EXPECT_EQ(table.Value(0, 0), 3);
  EXPECT_EQ(table.Value(1, 0), 1);
  EXPECT_EQ(table.Value(2, 0), 2);
}

TEST(ChartTableTest, ReadingsOfOneLoggedSecondAreSpreadAcrossIt) {
  ChartCollector collector("\t");
  for (int i = 0; i < 4; ++i) collector.AddLine(Line(At(5, 0, 1), std::to_string(i)));
  collector.AddLine(Line(At(5, 0, 2), "4"));
  collector.AddLine(Line(At(5, 0, 3), "5"));
  collector.AddLine(Line(At(5, 0, 3), "6"));
  ChartTable table = collector.Table();
  const double s = static_cast<double>(At(5, 0, 1));
  // Readings that share a second divide it evenly: four give steps of 0.25, two give 0.5, and a
  // lone one stays on its second. These fractions are exact in a double, so the vectors can be
  // compared for equality.
  EXPECT_EQ(table.x, (std::vector<double>{s, s + 0.25, s + 0.5, s + 0.75, s + 1, s + 2, s + 2.5}));
  EXPECT_EQ(Values(table, 0), (std::vector<double>{0, 1, 2, 3, 4, 5, 6}));
}

TEST(ChartTableTest, APauseLongerThanTenIntervalsBreaksTheCurveWithoutAMark) {
  auto table_with = [](double pause) {
    ChartSettings settings;
    settings.pause = pause;
    ChartCollector collector(settings);
    for (int i = 0; i < 30; ++i) collector.AddLine(Line(At(5, 0, i), "1"));
    // A power cut: no closing line, the next run starts a minute later.
    for (int i = 0; i < 30; ++i) collector.AddLine(Line(At(5, 2, i), "2"));
    // A run that ends properly: its break is the run end's, no pause added.
    collector.AddLine("Exit Code: 50 at 05:02:30 on 12-24-2026");
    for (int i = 0; i < 30; ++i) collector.AddLine(Line(At(5, 4, i), "3"));
    return collector.Table();
  };
  // -1 leaves the limit to be worked out from the readings. Both silences last 91 seconds, from
  // 05:00:29 to 05:02:00 and from 05:02:29 to 05:04:00, but the second is not counted as a pause
  // because a run end already breaks it.
  ChartTable table = table_with(-1);
  EXPECT_NEAR(table.pause_limit, 10, 1);  // ten times the one-second interval
  EXPECT_EQ(table.pauses, 1u);
  ASSERT_EQ(table.run_ends.size(), 1u);
  std::vector<size_t> breaks;
  for (size_t row = 0; row < table.Rows(); ++row) {
    if (table.gap[row]) breaks.push_back(row);
  }
  ASSERT_EQ(breaks.size(), 2u);
  EXPECT_EQ(table.x[breaks[0] - 1], At(5, 0, 29));
  EXPECT_EQ(table.x[breaks[0] + 1], At(5, 2, 0));
  EXPECT_EQ(table.x[breaks[1]], At(5, 2, 30));
  EXPECT_EQ(table_with(0).pauses, 0u);    // --gap 0: never
  EXPECT_EQ(table_with(120).pauses, 0u);  // a longer --gap
  EXPECT_EQ(table_with(5).pauses, 1u);
}

TEST(ChartTableTest, FromAndToKeepPartOfALogAtFullDetail) {
  ChartSettings settings;
  settings.has_from = settings.has_to = true;
  settings.from = At(5, 10, 0);
  settings.to = At(5, 19, 59);
  // Exactly 100 readings fall in the range, which just avoids reduction. If the 600 dated lines
  // were counted before filtering, the table would come out reduced.
  ChartCollector collector(settings, 100, 10);  // reduced past 100 readings
  for (int m = 0; m < 60; ++m) {
    for (int s = 0; s < 60; s += 6) collector.AddLine(Line(At(5, m, s), std::to_string(m * 100 + s)));
    if (m == 15 || m == 30) collector.AddLine("Exit Code: 51 at 05:" + std::to_string(m) + ":59 on 12-24-2026");
  }
  collector.AddLine("undated 7");
  ChartTable table = collector.Table();
  EXPECT_EQ(table.records, 100u);  // ten minutes of ten readings
  EXPECT_EQ(table.readings, 100u);
  // 60 minutes of 10 readings less the 100 kept make 500, and the undated line is the 501st
  // because it cannot be placed in the range. The run end at 05:30:59 is dropped without being
  // counted here.
  EXPECT_EQ(table.outside_range, 501u);
  EXPECT_FALSE(table.reduced);
  EXPECT_EQ(table.first_seconds, At(5, 10, 0));
  EXPECT_EQ(table.last_seconds, At(5, 19, 54));
  ASSERT_EQ(table.run_ends.size(), 1u);  // 05:15:59 only
  EXPECT_EQ(table.run_ends[0].seconds, At(5, 15, 59));
  EXPECT_EQ(Values(table, 0).front(), 1000);
  EXPECT_EQ(Values(table, 0).back(), 1954);
}

TEST(ChartTableTest, MatchKeepsOneSentenceKindAndCountsTheRest) {
  ChartSettings settings;
  settings.match = "GPGGA";
  settings.selectors = {"7"};
  ChartCollector collector(settings);
  collector.AddLine(Line(At(5, 0, 1), "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47"));
  // Its seventh number is 003.1, which would land in the same curve as 545.4 and 546.1 if the line
  // were not left out.
  collector.AddLine(Line(At(5, 0, 1), "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A"));
  collector.AddLine(Line(At(5, 0, 2), "$GPGGA,123520,4807.038,N,01131.000,E,1,08,0.9,546.1,M,46.9,M,,*4C"));
  ChartTable table = collector.Table();
  EXPECT_EQ(table.not_matching, 1u);
  EXPECT_EQ(table.readings, 2u);
  ASSERT_EQ(table.series_info.size(), 1u);
  EXPECT_EQ(table.series_info[0].name, "field 7");
  EXPECT_EQ(Values(table, 0), (std::vector<double>{545.4, 546.1}));
}

TEST(ChartTableTest, ReadingErrorsAreCountedAndManyRunEndsKeepTheLastMarked) {
  ChartCollector collector("\t");
  collector.AddLine(Line(At(5, 0, 0), "1e309"));
  collector.AddLine(Line(At(5, 0, 1), "1e309 2"));
  for (size_t i = 0; i < kMostRunEndMarks + 10; ++i) {
    collector.AddLine("Exit Code: 51 at 05:00:02 on 12-24-2026");
  }
  collector.AddLine("Exit Code: 61 at 06:00:00 on 12-24-2026");
  ChartTable table = collector.Table();
  // Numbers are counted here, records below: 1e309, beyond the largest double of about 1.8e308,
  // occurs twice, while the 2 beside the second one still makes its record a reading.
  EXPECT_EQ(table.unusable, 2u);
  EXPECT_EQ(table.readings, 1u);  // the record with only an overflow draws nothing
  EXPECT_EQ(table.without_value, 0u);
  // The counter goes on past the limit while the list drops its oldest entries, so the run end
  // with code 61 is still there.
  EXPECT_EQ(table.run_ends_seen, kMostRunEndMarks + 11);
  ASSERT_EQ(table.run_ends.size(), kMostRunEndMarks);
  EXPECT_EQ(table.run_ends.back().exit_code, 61);
}
