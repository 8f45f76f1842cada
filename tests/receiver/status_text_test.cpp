// The status text for each setting.

#include "receiver/zendrel_Functions.h"
#include "receiver/zendrel_Globals.h"
#include "tests/receiver/receiver_fixture.h"

namespace {

class StatusTextTest : public ReceiverTest {
 protected:
  void SetUp() override {
    // The base setup must run first: it replaces the whole Globals record and would wipe the two
    // values set below.
    ReceiverTest::SetUp();
    Globals.IniFile = "lab.ini";
    Globals.PortStr = "COM1:9600,N,8,1";
  }
};

}  // namespace

TEST_F(StatusTextTest, DefaultsGiveTheShortForm) {
  EXPECT_FALSE(BUILDSTATUSSTR());
  EXPECT_EQ(
      "\r\n"
      "===Zendrel Ver 1.5.1 (8 October  2013) ===\r\n"
      "Using INI file: \r\n"
      "lab.ini\r\n"
      "Using Port Str: COM1:9600,N,8,1\r\n"
      "Start: 10-08-2013 14:03:22\r\n"
      "Press '?' or '/' to redispaly this message\r\n"
      "Press 'Escape' key to exit.\r\n",
      Globals.StatusStr);
  // Building the text only fills StatusStr; nothing is printed.
  EXPECT_EQ("", Console());
}

// Eol replaces CR LF throughout the text, not just in the records. Exit key 24 is shown as Ctrl
// and X because control codes lie 64 below their letters: 24 + 64 = 88, which is 'X'.
TEST_F(StatusTextTest, LoggingSettingsAddTheirLinesWithTheRecordLineEnd) {
  Globals.ApndTime = 1;
  Globals.FileStr = "log0003.txt";
  Globals.Delimiter = ", ";
  Globals.Eol = "\n";
  Globals.ExitKey = 24;
  Globals.StdOut = 1;
  EXPECT_TRUE(BUILDSTATUSSTR());
  EXPECT_EQ(
      "\n"
      "===Zendrel Ver 1.5.1 (8 October  2013) ===\n"
      "Using INI file: \n"
      "lab.ini\n"
      "Using Port Str: COM1:9600,N,8,1\n"
      "Appending date/time to data.\n"
      "Logging data to: log0003.txt\n"
      "Delimiter: Comma\n"
      "EOL: line feed\n"
      "Start: 10-08-2013 14:03:22\n"
      "Press '?' or '/' to redispaly this message\n"
      "Press 'Ctrl' and  'X' to exit.\n",
      Globals.StatusStr);
}

TEST_F(StatusTextTest, EachSettingNamesItsValue) {
  // A log name is set because the default text, which has none, carries no delimiter or EOL lines.
  Globals.FileStr = "log.txt";
  struct Case {
    std::string delimiter;
    std::string eol;
    int8_t exit_key;
    std::string expected_lines;
  } cases[] = {
      {": ", "\r\n", 27, "Delimiter: Collon\r\nEOL: carriage return plus line feed\r\n"},
      {"\t", "\r", 27, "Delimiter: Tab\rEOL: carriage return\r"},
      {"", "\n", 27, "Delimiter: none\nEOL: line feed\n"},
      {"   ", "\r\n", 113, "Delimiter: \"   \"\r\n"},
  };
  // A delimiter without a name of its own is quoted, as the three blanks in the last row show.
  // Only part of the text is searched for, since the other lines do not matter here.
  for (const Case& c : cases) {
    Globals.Delimiter = c.delimiter;
    Globals.Eol = c.eol;
    Globals.ExitKey = c.exit_key;
    BUILDSTATUSSTR();
    EXPECT_NE(std::string::npos, Globals.StatusStr.find(c.expected_lines)) << c.expected_lines;
  }
  // Looks at the text left by the last row, whose exit key 113 is 'q'.
  EXPECT_NE(std::string::npos, Globals.StatusStr.find("Press 'q' key to exit.\r\n"));
}

TEST_F(StatusTextTest, EvalShowsTheStatusOnlyWithStdOut) {
  EXPECT_EQ(0, EVALGLOBALS());
  EXPECT_EQ("", Console());
  Globals.StdOut = 1;
  EXPECT_EQ(0, EVALGLOBALS());
  // The status text already ends with its own line end, and the console adds another CR LF.
  EXPECT_EQ(Globals.StatusStr + "\r\n", Console());
}
