// The live history is the offline chart's table of the same lines, as they
// come: a page opened during a run shows what the offline page would.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chart/chart_table.h"
#include "live/live_history.h"

TEST(LiveHistoryTest, IsTheOfflineTableOfTheSameLines) {
  ChartSettings settings;
  settings.delimiter = ", ";
  settings.format.decimal_comma = true;
  const std::vector<std::string> lines = {
      "2026-12-24, 05:00:01, T=21,5C RH=40",  "2026-12-24, 05:00:01, T=21,6C RH=41",
      "2026-12-24, 05:00:02, T=-  3,0C RH=42", "Exit Code: 50 at 05:00:03 on 12-24-2026",
      "2026-12-24, 06:00:00, T=22,0C RH=43"};
  LiveHistory history(settings);
  ChartCollector offline(settings);
  for (const std::string& line : lines) {
    history.AddLine(line);
    offline.AddLine(line);
  }
  const ChartTable live = history.Table();
  const ChartTable page = offline.Table();
  EXPECT_EQ(live.x, page.x);
  EXPECT_EQ(live.gap, page.gap);
  ASSERT_EQ(live.values.size(), page.values.size());
  for (size_t i = 0; i < live.values.size(); ++i) {
    EXPECT_TRUE(live.values[i] == page.values[i] ||
                (live.values[i] != live.values[i] && page.values[i] != page.values[i]))
        << i;
  }
  ASSERT_EQ(live.series_info.size(), 2u);
  EXPECT_EQ(live.series_info[0].name, "T");
  EXPECT_EQ(live.series_info[0].unit, "C");
  EXPECT_EQ(live.readings, 4u);
  EXPECT_EQ(live.run_ends.size(), 1u);
  EXPECT_EQ(live.low[0], -3);
}
