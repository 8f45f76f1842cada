// Which logs an INI file's settings name, and the page's default name.

#include <gtest/gtest.h>

#include "chart/chart_options.h"
#include "chart/log_names.h"
#include "tests/fakes/fake_file_lookup.h"

TEST(LogNamesTest, NumberedFilesThatExistInNumberOrder) {
  FakeFileLookup lookup;
  // The lookup is asked native names; the names found stay as written.
  for (const char* name : {"logs/run0000.txt", "logs/run0001.txt", "logs/run0003.txt",
                           "logs/run0010.txt", "logs/run00000.txt"}) {
    lookup.names.insert(NativePath(name));
  }
  std::vector<std::string> expected = {"logs/run0000.txt", "logs/run0001.txt", "logs/run0003.txt",
                                       "logs/run0010.txt"};
  EXPECT_EQ(ExistingLogNames("logs/run0000.txt", 1, ""), expected);
  // Further zeros after the field are dropped, as the receiver names files.
  EXPECT_EQ(ExistingLogNames("logs/run00000.txt", 24, ""), expected);
  // Without switching, the template is the one log file, digits and all.
  EXPECT_EQ(ExistingLogNames("logs/run00000.txt", 0, ""),
            std::vector<std::string>{"logs/run00000.txt"});
  EXPECT_TRUE(ExistingLogNames("logs/other.txt", 0, "").empty());
}

TEST(LogNamesTest, ARelativeTemplateIsAlsoLookedForBesideTheIniFile) {
  FakeFileLookup lookup;
  for (const char* name : {"lab/data0000.txt", "lab/data0001.txt", "/abs/data0000.txt"}) {
    lookup.names.insert(NativePath(name));
  }
  EXPECT_EQ(ExistingLogNames("data0000.txt", 1, "lab/"),
            (std::vector<std::string>{"lab/data0000.txt", "lab/data0001.txt"}));
  EXPECT_TRUE(ExistingLogNames("/x/data0000.txt", 1, "lab/").empty());
  EXPECT_TRUE(ExistingLogNames("C:\\data0000.txt", 1, "lab/").empty());
  EXPECT_EQ(FolderOf("lab/x.ini"), "lab/");
  EXPECT_EQ(FolderOf("C:\\lab\\x.ini"), "C:\\lab\\");
  EXPECT_EQ(FolderOf("x.ini"), "");
}

TEST(LogNamesTest, PageNameReplacesTheExtension) {
  EXPECT_EQ(PageNameFor("lab.ini"), "lab.html");
  EXPECT_EQ(PageNameFor("C:\\data\\Lab.INI"), "C:\\data\\Lab.html");
  EXPECT_EQ(PageNameFor("logs/run0000.txt"), "logs/run0000.html");
  EXPECT_EQ(PageNameFor("my.logs/run"), "my.logs/run.html");
  EXPECT_EQ(PageNameFor(".hidden"), ".hidden.html");
}

TEST(ChartOptionsTest, CommandLines) {
  struct Case {
    std::vector<std::string> args;
    bool help;
    std::string ini;
    std::vector<std::string> logs;
    std::string delimiter;
    std::string output;
    int field;
    bool error;
  };
  const Case cases[] = {
      {{"lab.ini"}, false, "lab.ini", {}, "\t", "", 0, false},
      {{"-o", "out.html", "--field", "2", "lab.ini"}, false, "lab.ini", {}, "\t", "out.html", 2, false},
      {{"-d", "COMMA", "a.txt", "b.txt"}, false, "", {"a.txt", "b.txt"}, ", ", "", 0, false},
      {{"-d", "COLLON", "a.txt"}, false, "", {"a.txt"}, ": ", "", 0, false},
      {{"-d", "3", "a.txt"}, false, "", {"a.txt"}, "   ", "", 0, false},
      {{"-d", "0", "a.txt"}, false, "", {"a.txt"}, "", "", 0, false},
      {{"-d", "TAB", "--", "-odd.txt"}, false, "", {"-odd.txt"}, "\t", "", 0, false},
      {{"lab.ini", "/?"}, true, "", {}, "\t", "", 0, false},
      {{"-h"}, true, "", {}, "\t", "", 0, false},
      {{"--HELP"}, true, "", {}, "\t", "", 0, false},
      {{}, false, "", {}, "\t", "", 0, true},
      {{"a.ini", "b.ini"}, false, "", {}, "\t", "", 0, true},
      {{"-d", "TAB"}, false, "", {}, "\t", "", 0, true},
      {{"--field", "0", "lab.ini"}, false, "", {}, "\t", "", 0, true},
      {{"--field", "x", "lab.ini"}, false, "", {}, "\t", "", 0, true},
      {{"-o"}, false, "", {}, "\t", "", 0, true},
      {{"-x", "lab.ini"}, false, "", {}, "\t", "", 0, true},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    ChartOptions o = ParseChartArguments(c.args);
    EXPECT_EQ(o.help, c.help) << line;
    EXPECT_EQ(!o.error.empty(), c.error) << line << o.error;
    if (c.help || c.error) continue;
    EXPECT_EQ(o.ini, c.ini) << line;
    EXPECT_EQ(o.logs, c.logs) << line;
    EXPECT_EQ(o.delimiter, c.delimiter) << line;
    EXPECT_EQ(o.output, c.output) << line;
    EXPECT_EQ(o.field, c.field) << line;
  }
}
