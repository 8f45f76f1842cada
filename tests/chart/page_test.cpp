// What reaches the page from names and logs: escaped so that nothing can end
// a script or add markup; numbers that read back exactly; one title form.

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "chart/chart_page.h"
#include "chart/page_text.h"

TEST(PageTextTest, EscapesMarkupQuotesAndEveryNonAsciiCharacter) {
  EXPECT_EQ(HtmlText("a<b>&\"'c"), "a&lt;b&gt;&amp;&quot;&#39;c");
  EXPECT_EQ(HtmlText("21.5 \xc2\xb0" "C"), "21.5 &#xB0;C");
  EXPECT_EQ(HtmlText("x\xb0y\x01"), "x&#xFFFD;y&#xFFFD;");  // not UTF-8; a control

  EXPECT_EQ(JsonString("</script><!--"), "\"\\u003c/script\\u003e\\u003c!--\"");
  EXPECT_EQ(JsonString("a\"b\\c\td"), "\"a\\\"b\\\\c\\u0009d\"");
  EXPECT_EQ(JsonString("\xe2\x80\xa8"), "\"\\u2028\"");  // a JavaScript line end
  EXPECT_EQ(JsonString("\xf0\x9f\x98\x80"), "\"\\ud83d\\ude00\"");
  EXPECT_EQ(JsonString("\xed\xa0\x80\xc0\xaf"), "\"\\ufffd\\ufffd\\ufffd\\ufffd\\ufffd\"");
}

TEST(PageTextTest, NumbersReadBackExactly) {
  EXPECT_EQ(JsonNumber(12.345), "12.345");
  EXPECT_EQ(JsonNumber(-0.1), "-0.1");
  EXPECT_EQ(JsonNumber(1766552400), "1766552400");
  EXPECT_EQ(JsonNumber(1e300), "1e+300");
  EXPECT_EQ(JsonNumber(std::nan("")), "null");
}

TEST(ChartPageTest, HostileNamesStayText) {
  ChartCollector collector("\t");
  collector.AddLine("2026-12-24\t05:00:01\t1");
  collector.AddLine("Exit Code: 50 at 05:00:02 on 12-24-2026");
  ChartTable table = collector.Table();
  PageSource source{"</script><script>alert(1)</script>.ini", {"<img src=x onerror=alert(2)>"}};
  std::string page = ChartPage(table, source, {1});

  EXPECT_EQ(PageTitle(table, source),
            "</script><script>alert(1)</script>.ini: 2026-12-24 05:00:01 to 2026-12-24 05:00:02, "
            "1 record");
  EXPECT_EQ(page.find("alert(1)</script>"), std::string::npos);
  EXPECT_EQ(page.find("<img"), std::string::npos);
  EXPECT_NE(page.find("&lt;/script&gt;&lt;script&gt;alert(1)"), std::string::npos);
  // Exactly the page's own three scripts, the data one included.
  size_t scripts = 0;
  for (size_t at = page.find("<script"); at != std::string::npos; at = page.find("<script", at + 1)) {
    ++scripts;
  }
  EXPECT_EQ(scripts, 3u);
  EXPECT_EQ(ChartPage(table, source, {1}), page);  // the same bytes every time
}

// The data block is the page's one source of numbers: series with names,
// units and axes, rows with null for no value, a row of nulls at a break,
// and the run ends.
TEST(ChartPageTest, TheDataBlockHoldsSeriesRowsAndRunEnds) {
  ChartCollector collector("\t");
  collector.AddLine("2026-12-24\t05:00:01\tT=21.5C RH=40 %");
  collector.AddLine("2026-12-24\t05:00:02\tT=-3.25C");
  collector.AddLine("Exit Code: 61 at 05:00:03 on 12-24-2026");
  ChartTable table = collector.Table();
  EXPECT_EQ(ChartDataJson(table, "t", "s", {1, 2}),
            "{\"title\":\"t\",\"summary\":\"s\",\"x\":\"time\",\"readings\":2,"
            "\"series\":[{\"name\":\"T\",\"unit\":\"C\",\"axis\":1},"
            "{\"name\":\"RH\",\"unit\":\"%\",\"axis\":2}],"
            "\"run_ends\":[{\"x\":1798088403,\"code\":61,\"time\":\"2026-12-24 05:00:03\"}],"
            "\"rows\":[[1798088401,21.5,40],[1798088402,-3.25,null],[1798088403,null,null]]}");
  std::string page = ChartPage(table, PageSource{"lab.ini", {"lab.txt"}}, {1, 2});
  EXPECT_NE(page.find("<script type=\"application/json\" id=\"chart-data\">{\"title\":"), std::string::npos);
  EXPECT_EQ(ChartCsv(table),
            "time,T (C),RH (%)\r\n"
            "2026-12-24 05:00:01,21.5,40\r\n"
            "2026-12-24 05:00:02,-3.25,\r\n"
            ",,\r\n");
}

TEST(ChartPageTest, SummaryCountsWithTheirPluralForms) {
  ChartCollector collector("\t");
  collector.AddLine("2026-12-24\t05:00:01\t1");
  collector.AddLine("OVERLOAD");
  collector.AddLine("Exit Code: 50 at 05:00:02 on 12-24-2026");
  ChartTable table = collector.Table();
  EXPECT_EQ(PageSummary(table, PageSource{"x.ini", {"a.txt"}}),
            "2 records in 1 file (a.txt), 1 run end, 1 series; 1 record without a number skipped");
}
