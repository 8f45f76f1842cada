// Which logs an INI file's settings name, and the page's default name.

#include <gtest/gtest.h>

#include "chart/chart_options.h"
#include "chart/wall_clock.h"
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
  // The missing 0002 does not end the search, and run00000.txt has one digit too many for the
  // four-digit field.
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
  // The names found carry the folder, so they can be opened from the current one.
  EXPECT_EQ(ExistingLogNames("data0000.txt", 1, "lab/"),
            (std::vector<std::string>{"lab/data0000.txt", "lab/data0001.txt"}));
  // A template with a root or a drive letter names its own place, so the folder of the INI file is
  // not tried.
  EXPECT_TRUE(ExistingLogNames("/x/data0000.txt", 1, "lab/").empty());
  EXPECT_TRUE(ExistingLogNames("C:\\data0000.txt", 1, "lab/").empty());
  // The separator at the end stays, so the result can be put straight before a file name, like the
  // lab/ above; a name without a folder gives an empty prefix.
  EXPECT_EQ(FolderOf("lab/x.ini"), "lab/");
  EXPECT_EQ(FolderOf("C:\\lab\\x.ini"), "C:\\lab\\");
  EXPECT_EQ(FolderOf("x.ini"), "");
}

TEST(LogNamesTest, PageNameReplacesTheExtension) {
  EXPECT_EQ(PageNameFor("lab.ini"), "lab.html");
  EXPECT_EQ(PageNameFor("C:\\data\\Lab.INI"), "C:\\data\\Lab.html");
  EXPECT_EQ(PageNameFor("logs/run0000.txt"), "logs/run0000.html");
  // A dot starts an extension only within the file's own name, and not as its first character.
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
    std::vector<std::string> fields;
    bool error;
  };
  // The parser gets the arguments without the program name. COMMA and COLLON stand for the mark
  // with a blank after it, a number for that many blanks, so 3 gives three and 0 an empty
  // delimiter. After -- a name may begin with a dash. Field positions start at 1, and nine fields
  // are an error.
  const Case cases[] = {
      {{"lab.ini"}, false, "lab.ini", {}, "\t", "", {}, false},
      {{"-o", "out.html", "--field", "2", "lab.ini"}, false, "lab.ini", {}, "\t", "out.html", {"2"}, false},
      {{"-d", "COMMA", "a.txt", "b.txt"}, false, "", {"a.txt", "b.txt"}, ", ", "", {}, false},
      {{"-d", "COLLON", "a.txt"}, false, "", {"a.txt"}, ": ", "", {}, false},
      {{"-d", "3", "a.txt"}, false, "", {"a.txt"}, "   ", "", {}, false},
      {{"-d", "0", "a.txt"}, false, "", {"a.txt"}, "", "", {}, false},
      {{"-d", "TAB", "--", "-odd.txt"}, false, "", {"-odd.txt"}, "\t", "", {}, false},
      {{"lab.ini", "/?"}, true, "", {}, "\t", "", {}, false},
      {{"-h"}, true, "", {}, "\t", "", {}, false},
      {{"--HELP"}, true, "", {}, "\t", "", {}, false},
      {{}, false, "", {}, "\t", "", {}, true},
      {{"a.ini", "b.ini"}, false, "", {}, "\t", "", {}, true},
      {{"-d", "TAB"}, false, "", {}, "\t", "", {}, true},
      {{"--field", "0", "lab.ini"}, false, "", {}, "\t", "", {}, true},
      {{"--field", "x", "lab.ini"}, false, "lab.ini", {}, "\t", "", {"x"}, false},
      {{"--field", "2,7", "--field", "temp", "lab.ini"}, false, "lab.ini", {}, "\t", "", {"2", "7", "temp"}, false},
      {{"--field", "1,2,3,4,5,6,7,8,9", "lab.ini"}, false, "", {}, "\t", "", {}, true},
      {{"--from", "2026-12-24 05:00", "--to", "2026-12-24", "lab.ini"}, false, "lab.ini", {}, "\t", "", {}, false},
      {{"--from", "2026-12-25", "--to", "2026-12-24", "lab.ini"}, false, "", {}, "\t", "", {}, true},
      {{"--from", "24.12.2026", "lab.ini"}, false, "", {}, "\t", "", {}, true},
      {{"--gap", "-1", "lab.ini"}, false, "", {}, "\t", "", {}, true},
      {{"-o"}, false, "", {}, "\t", "", {}, true},
      {{"-x", "lab.ini"}, false, "", {}, "\t", "", {}, true},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    ChartOptions o = ParseChartArguments(c.args);
    EXPECT_EQ(o.help, c.help) << line;
    EXPECT_EQ(!o.error.empty(), c.error) << line << o.error;
    // Rows that expect help or an error fill the other columns with defaults, so these are not
    // compared.
    if (c.help || c.error) continue;
    EXPECT_EQ(o.ini, c.ini) << line;
    EXPECT_EQ(o.logs, c.logs) << line;
    EXPECT_EQ(o.delimiter, c.delimiter) << line;
    EXPECT_EQ(o.output, c.output) << line;
    EXPECT_EQ(o.fields, c.fields) << line;
  }
  ChartOptions range = ParseChartArguments({"--from", "2026-12-24 05:00", "--to", "2026-12-24", "x.ini"});
  int64_t five = 0, midnight = 0;
  ASSERT_TRUE(WallClockSeconds(2026, 12, 24, 5, 0, 0, &five));
  // A --to of 24 December becomes the midnight that ends the day less one second, 23:59:59,
  // because the bound itself belongs to the range.
  ASSERT_TRUE(WallClockSeconds(2026, 12, 25, 0, 0, 0, &midnight));
  EXPECT_EQ(range.from, five);
  EXPECT_EQ(range.to, midnight - 1);  // a day given as --to takes in all of it
}
