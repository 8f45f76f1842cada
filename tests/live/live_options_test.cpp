// The live chart's command line: its own three options, the chart's others.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "live/live_options.h"

// A lone name is the INI file, but once -d gives the delimiter, the names are logs. The three live
// options are taken out wherever the chart's own, such as --field, stand beside them.
TEST(LiveOptionsTest, TakesItsOwnOptionsAndLeavesTheRestToTheChart) {
  LiveOptions o = ParseLiveArguments({"--live", "--port", "8081", "--listen", "0.0.0.0",
                                      "--field", "2", "lab.ini"});
  EXPECT_TRUE(o.chart.error.empty()) << o.chart.error;
  EXPECT_TRUE(o.live);
  EXPECT_EQ(o.port, 8081);
  EXPECT_EQ(o.listen, "0.0.0.0");
  EXPECT_EQ(o.chart.fields, (std::vector<std::string>{"2"}));
  EXPECT_EQ(o.chart.ini, "lab.ini");

  o = ParseLiveArguments({"--live", "-d", "COMMA", "a.txt", "b.txt"});
  EXPECT_TRUE(o.chart.error.empty()) << o.chart.error;
  // 0 can only mean that no port was given, since an explicit --port 0 is refused in the next
  // test.
  EXPECT_EQ(o.port, 0);
  EXPECT_EQ(o.listen, "127.0.0.1");
  EXPECT_EQ(o.chart.logs, (std::vector<std::string>{"a.txt", "b.txt"}));

  // After "--" every argument is a name, --live too.
  o = ParseLiveArguments({"--live", "-d", "TAB", "--", "--port"});
  EXPECT_TRUE(o.chart.error.empty()) << o.chart.error;
  EXPECT_EQ(o.chart.logs, (std::vector<std::string>{"--port"}));
  EXPECT_TRUE(ParseLiveArguments({"--live", "-h"}).chart.help);
}

TEST(LiveOptionsTest, SaysWhatIsWrong) {
  // Ports run from 1 to 65535, so 0 and 65536 fail on either side, and 80x fails for its trailing
  // letter. Without -d exactly one name is needed: none and two are both errors. --port without
  // --live is refused too.
  const std::vector<std::vector<std::string>> wrong = {
      {"--live", "--port"}, {"--live", "--port", "0", "lab.ini"},
      {"--live", "--port", "65536", "lab.ini"}, {"--live", "--port", "80x", "lab.ini"},
      {"--live", "--port", "-1", "lab.ini"}, {"--live", "--listen"},
      {"--live", "--listen", "", "lab.ini"}, {"--live", "-o", "x.html", "lab.ini"},
      {"--live"}, {"--live", "a.ini", "b.ini"}, {"--port", "8080", "lab.ini"},
      {"--live", "--csv", "x.csv", "lab.ini"}, {"--live", "--from", "2026-12-24", "lab.ini"}};
  for (const auto& args : wrong) {
    std::string line;
    for (const std::string& a : args) line += a + " ";
    EXPECT_FALSE(ParseLiveArguments(args).chart.error.empty()) << line;
  }
}

TEST(LiveOptionsTest, LiveIsAskedForBeforeAnyDoubleDash) {
  // The place among the names does not matter, only whether "--" came first.
  EXPECT_TRUE(WantsLiveChart({"lab.ini", "--live"}));
  EXPECT_FALSE(WantsLiveChart({"-d", "TAB", "--", "--live"}));
  EXPECT_FALSE(WantsLiveChart({"lab.ini"}));
}
