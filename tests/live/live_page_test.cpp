// The live page is the offline page with the live script before the page
// script, the id it resumes from, and a policy that lets it reach its own
// server and nothing else.

#include <string>

#include <gtest/gtest.h>

#include "chart/chart_page.h"
#include "chart/chart_table.h"
#include "live/live_page.h"

TEST(LivePageTest, OfflinePagePlusTheLiveScript) {
  ChartCollector collector("\t");
  collector.AddLine("2026-12-24\t05:00:01\t1");
  ChartTable table = collector.Table();
  PageSource source{"</script><script>alert(1)</script>.ini", {"run.txt"}};
  EventId after;
  after.place = {0, 3, 120};
  const std::string page = LivePage(table, source, {1}, after);
  ASSERT_FALSE(page.empty());

  EXPECT_NE(page.find("content=\"default-src 'none'; connect-src 'self'; script-src"),
            std::string::npos);
  EXPECT_EQ(page.find("<script>alert(1)"), std::string::npos);
  const size_t config = page.find("<script id=\"live-config\" type=\"application/json\">"
                                  "{\"after\":\"0.0.3.120\",\"maxPoints\":");
  const size_t live = page.find("window.Dygraph = LiveDygraph");
  const size_t library = page.find("Dygraph=t()");
  const size_t own = page.find("new Dygraph(chart, rows, options)");
  ASSERT_NE(config, std::string::npos);
  ASSERT_NE(live, std::string::npos);
  ASSERT_NE(own, std::string::npos);
  EXPECT_LT(library, live);
  EXPECT_LT(live, own);
  // The page stays one document: the same offline data block, once.
  EXPECT_EQ(page.find("id=\"chart-data\""), page.rfind("id=\"chart-data\""));
}
