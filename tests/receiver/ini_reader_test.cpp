#include <cstdlib>
#include <memory>

#include "console/error.h"
#include "receiver/zendrel_Functions.h"
#include "receiver/zendrel_Globals.h"
#include "tests/fakes/fake_file_lookup.h"
#include "tests/receiver/receiver_fixture.h"

namespace {

struct CleanCase {
  std::string line;
  bool usable;
  std::string key;
  std::string value;
};

std::string Field(const std::string& name) {
  const GlobalsRecord& g = Globals;
  if (name == "PortStr") return g.PortStr;
  if (name == "ApndTime") return std::to_string(g.ApndTime);
  if (name == "StdOut") return std::to_string(g.StdOut);
  if (name == "FileStr") return g.FileStr;
  if (name == "LogToFile") return std::to_string(g.LogToFile);
  if (name == "SwitchHrs") return std::to_string(g.SwitchHrs);
  if (name == "Delimiter") return g.Delimiter;
  if (name == "Eol") return g.Eol;
  if (name == "ExitKey") return std::to_string(g.ExitKey);
  ADD_FAILURE() << "no field " << name;
  return std::string();
}

}  // namespace

TEST(CleanIniLineTest, SplitsUsableLinesAndRefusesTheRest) {
  const std::string long_path(300, 'p');
  const CleanCase cases[] = {
      {"  portstr  =  COM1:9600 ; comment", true, "PORTSTR", "COM1:9600"},
      {"a=b=c", true, "A", "b=c"},
      {"KEY=\"quoted value\"", true, "KEY", "\"quoted value\""},
      {"key\t=\tvalue", true, "KEY\t", "\tvalue"},  // only spaces are trimmed
      {" x = \xb0" "C ", true, "X", "\xb0" "C"},
      // A left-out character before the '=' does not move the cut.
      {"'PORTSTR'=COM1:", true, "'PORTSTR'", "COM1:"},
      {"A\x01" "B=C", true, "A\x01" "B", "C"},
      // No length limit on lines, with or without a comment.
      {"FILESTR=" + long_path, true, "FILESTR", long_path},
      {"FILESTR = " + long_path + " ; " + long_path, true, "FILESTR", long_path},
      {"; comment", false, "", ""},
      {"   ;x=y", false, "", ""},
      {"", false, "", ""},
      {"     ", false, "", ""},
      {"[section]", false, "", ""},
      {"=value", false, "", ""},
      {"key=", false, "", ""},
      {"key = ;value in a comment", false, "", ""},
      {"key\x01=\x02", false, "", ""},
      {"\"\"", false, "", ""},
      {" = ", false, "", ""},
      {"\"=value", false, "", ""},
  };
  for (const CleanCase& c : cases) {
    std::string key = "stale";
    std::string value = "stale";
    bool usable = CLEANINISTR(c.line, key, value);
    EXPECT_EQ(c.usable, usable) << c.line;
    if (usable && c.usable) {
      EXPECT_EQ(c.key, key) << c.line;
      EXPECT_EQ(c.value, value) << c.line;
    }
  }
}

TEST_F(ReceiverTest, IniValuesSetTheirFields) {
  const char* path = std::getenv("PATH");
  const std::string path_value = path != nullptr ? path : "";
  struct Case {
    std::string ini;
    const char* field;
    std::string expected;
  } cases[] = {
      {"; only comments\n\n   \n[section]\n", "PortStr", ""},
      {"; only comments\n", "ExitKey", "27"},
      {"  portstr  =  COM1:9600 ; comment\n", "PortStr", "COM1:9600"},
      {"PORTSTR=\n=COM2:\nPORTSTR COM3:\n", "PortStr", ""},
      {"PORTSTR=COM1:\nPORTSTR=COM2:\n", "PortStr", "COM2:"},
      {"PORTSTR=\"COM1:9600\"\n", "PortStr", "\"COM1:9600\""},
      {"APNDTIME=yes\nAPNDTIME=no\n", "ApndTime", "1"},
      {"APNDTIME=maybe\n", "ApndTime", "0"},
      {"stdout=True\n", "StdOut", "1"},
      {"DELIMITER=COMMA\n", "Delimiter", ", "},
      {"DELIMITER=COLLON\n", "Delimiter", ": "},
      {"DELIMITER=TAB\n", "Delimiter", "\t"},
      {"DELIMITER=comma\n", "Delimiter", "\t"},
      {"DELIMITER=none\n", "Delimiter", "\t"},
      {"DELIMITER=\",\"\n", "Delimiter", "\t"},
      {"DELIMITER=3\n", "Delimiter", "   "},
      {"DELIMITER=2.7\n", "Delimiter", "  "},
      {"DELIMITER=0.5\n", "Delimiter", ""},
      {"DELIMITER=-2\n", "Delimiter", ""},
      {"DELIMITER=0\n", "Delimiter", ""},
      {"DELIMITER=ZeRo\n", "Delimiter", ""},
      {"DELIMITER=1E300\n", "Delimiter", std::string(255, ' ')},
      {"DELIMITER=nan\n", "Delimiter", ""},
      {"EOL=10\n", "Eol", "\n"},
      {"EOL=2\n", "Eol", "\r"},
      {"EOL=x\n", "Eol", "\r\n"},
      {"EXITKEY=88\n", "ExitKey", "88"},
      {"EXITKEY=&H71\n", "ExitKey", "113"},
      {"EXITKEY=ESCAPE\n", "ExitKey", "27"},
      {"EXITKEY=CtlX\n", "ExitKey", "24"},
      {"EXITKEY=5\n", "ExitKey", "27"},
      {"EXITKEY=200\n", "ExitKey", "27"},
      {"EXITKEY=-113.5\n", "ExitKey", "114"},
      {"EXITKEY=q\n", "ExitKey", "0"},
      {"EXITKEY=1E300\n", "ExitKey", "27"},
      {"SWITCHHRS=30\n", "SwitchHrs", "24"},
      {"SWITCHHRS=1.9\n", "SwitchHrs", "1"},
      {"SWITCHHRS=-2.5\n", "SwitchHrs", "3"},
      {"SWITCHHRS=hourly\n", "SwitchHrs", "0"},
      {"SWITCHHRS=-1E300\n", "SwitchHrs", "24"},
      {"FILESTR=log.txt\n", "LogToFile", "1"},
      {"FILESTR=%PATH%\\log.txt\n", "FileStr", path_value + "\\log.txt"},
      {"FILESTR=%ZENDREL_UNSET_VARIABLE%log.txt\n", "FileStr", "log.txt"},
      {"FILESTR=%%log.txt\n", "FileStr", "log.txt"},
      // No closing %: no name to look up, kept as written.
      {"FILESTR=%TEMP\\log.txt\n", "FileStr", "%TEMP\\log.txt"},
      // Line ends of every kind give the same settings.
      {"EOL=1\r\nPORTSTR=COM4:\r\n", "PortStr", "COM4:"},
      {"EOL=1\nPORTSTR=COM4:", "PortStr", "COM4:"},
      {"PORTSTR=COM4:\r", "PortStr", "COM4:"},
  };
  for (const Case& c : cases) {
    Globals = GlobalsRecord();
    INITALIZEGLOBALS();
    WriteIni(c.ini);
    ASSERT_EQ(0, READINIFILE()) << c.ini;
    EXPECT_EQ(c.expected, Field(c.field)) << c.ini;
    EXPECT_FALSE(FileIsOpen(1));
  }
  EXPECT_EQ("", Console());
}

TEST_F(ReceiverTest, MissingPortStringEndsWith57AndShowsNoStatus) {
  std::string ini = Path("test.ini");
  EXPECT_EQ(57, LoadIni("STDOUT=YES\nFILESTR=x.txt\n"));
  EXPECT_EQ(57, Globals.ExitCode);
  EXPECT_EQ(Lines({"*** FATAL ERROR ****: PortStr not found in " + ini,
                   "***ERROR*** exit, ExitCode: 57"}),
            Console());
  EXPECT_EQ("", Globals.StatusStr);
}

namespace {
// How the INI entry that the next open installs is to fail.
int g_ini_at_end = 1;

int32_t OpenFailingIni(const std::string&) {
  auto entry = std::make_unique<FailingEntry>(FileKind::Disk);
  entry->at_end = g_ini_at_end;
  entry->line_error = 3;
  entry->close_error = 3;
  return InstallFileEntry(1, std::move(entry));
}
}  // namespace

TEST_F(ReceiverTest, IniFileFailuresEndWith54To56) {
  std::string ini = WriteIni("PORTSTR=COM1:\n");
  {
    FakeFileLookup lookup;  // the name counts as a file but cannot be opened
    SetCommandLine(std::vector<std::string>{"Zendrel", Path("gone.ini")});
    lookup.names.insert(Path("gone.ini"));
    EXPECT_EQ(54, READINIFILE());
    EXPECT_EQ(Lines({"*** FATAL ERROR ****: opening: " + Path("gone.ini"),
                     "Error code returned was: 2", "***ERROR*** exit, ExitCode: 54"}),
              Console());
  }
  SetCommandLine(std::vector<std::string>{"Zendrel", ini});
  SetIniFileOpener(&OpenFailingIni);
  g_ini_at_end = 0;
  Globals.ExitCode = 0;
  EXPECT_EQ(55, READINIFILE());
  EXPECT_EQ(Lines({"*** FATAL ERROR **** reading: " + ini, "Error code returned was: 3",
                   "***ERROR*** exit, ExitCode: 55"}),
            Console());
  CloseAllFiles();
  g_ini_at_end = 1;
  Globals.ExitCode = 0;
  EXPECT_EQ(56, READINIFILE());
  EXPECT_EQ(56, Globals.ExitCode);
  EXPECT_EQ(Lines({"*** FATAL ERROR **** closing: " + ini, "Error code returned was: 3",
                   "***ERROR*** exit, ExitCode: 56"}),
            Console());
}

TEST_F(ReceiverTest, SampleIniIsAValidSetting) {
  SetCommandLine(std::vector<std::string>{"Zendrel", ZENDREL_SOURCE_DIR "/Quorvane.ini"});
  ASSERT_EQ(0, READINIFILE());
  ASSERT_EQ(0, EVALGLOBALS());
  EXPECT_EQ("COM1:9600,N,8,1,DS0", Globals.PortStr);
  EXPECT_EQ("Zendrel0000.txt", Globals.FileStr);
  EXPECT_EQ(1, Globals.LogToFile);
  EXPECT_EQ(1, Globals.ApndTime);
  EXPECT_EQ(0, Globals.StdOut);
  EXPECT_EQ(0, Globals.SwitchHrs);
  EXPECT_EQ("\t", Globals.Delimiter);
  EXPECT_EQ("\r\n", Globals.Eol);
  EXPECT_EQ(27, Globals.ExitKey);
  EXPECT_EQ("", Console());
}
