// The INI reader: CLEANINISTR's split, each key's value, and the reader's
// failures through the disk.

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "console/error.h"
#include "receiver/zendrel_Functions.h"
#include "receiver/zendrel_Globals.h"
#include "files/file_lookup.h"
#include "tests/fakes/fake_disk.h"
#include "tests/receiver/receiver_fixture.h"

namespace {

// Follows settings from a single INI line to the fields of Globals, and file failures to their
// exit codes. The first test calls CLEANINISTR alone; the others run the reader on a written,
// faked or supplied INI file and look at Globals afterwards. Field turns a field's name into text,
// so one table can check numbers and strings alike. The reader stores into the shared Globals and
// finds its file through the command line, so a loop has to prepare both before each case.
struct CleanCase {
  std::string line;
  bool usable;
  std::string key;
  std::string value;
};

// An unknown name is reported as a failure because the empty string returned with it would match a
// row that expects an empty value.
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
  // The cut is at the first '=', so "a=b=c" gives A and "b=c"; the key is put in capitals and the
  // value keeps its case. Quotes and control characters are kept beside other text, but a key or
  // value made of nothing else makes the line unusable. A literal such as "\xb0" "C" is written in
  // two pieces because C is a hex digit and would be read as part of the escape.
  const CleanCase cases[] = {
      {"  portstr  =  COM1:9600 ; comment", true, "PORTSTR", "COM1:9600"},
      {"a=b=c", true, "A", "b=c"},
      {"KEY=\"quoted value\"", true, "KEY", "\"quoted value\""},
      // A TAB at either end of key or value is a blank there; inside, it stays.
      {"key\t=\tvalue", true, "KEY", "value"},
      {"\tkey = \t value \t ", true, "KEY", "value"},
      {"my\tkey=a\tb", true, "MY\tKEY", "a\tb"},
      {"\t=value", false, "", ""},
      {"key=\t", false, "", ""},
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
    // Preset so that a usable line must overwrite both. What a refused line leaves in them is not
    // checked.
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
  // Building a std::string from a null pointer is undefined, so an unset PATH becomes an empty
  // text.
  const std::string path_value = path != nullptr ? path : "";
  // Numbers are rounded down first and then limited. SWITCHHRS drops the sign after rounding: 1.9
  // gives 1, -2.5 goes to -3 and gives 3, and 30 is cut to 24. EXITKEY=-113.5 gives 114 the same
  // way, but 5, 200 and 1E300 are out of range and leave 27. DELIMITER counts blanks, at most 255;
  // -2 gives none, as 0.5 does.
  struct Case {
    // Repeated keys differ: the last PORTSTR wins, while APNDTIME=no does not undo an earlier yes.
    std::string ini;
    const char* field;
    // Where a value is not recognised this is the default, such as TAB, CR LF or 27.
    // DELIMITER=comma in small letters is such a case, though ZeRo is accepted in mixed case. The
    // words "nan" and "infinite" have rows because strtod would take a number from either.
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
      {"DELIMITER=nan\n", "Delimiter", "\t"},  // a word, not a number
      {"SWITCHHRS=infinite\n", "SwitchHrs", "0"},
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
    // Each row starts from the defaults, or a value set by the row before could pass for this
    // one's. The record is emptied first, since doing it after INITALIZEGLOBALS would wipe what
    // that had set.
    Globals = GlobalsRecord();
    INITALIZEGLOBALS();
    WriteIni(c.ini);
    ASSERT_EQ(0, READINIFILE()) << c.ini;
    EXPECT_EQ(c.expected, Field(c.field)) << c.ini;
    // File number 1 has to be free again before the next row is read.
    EXPECT_FALSE(FileIsOpen(1));
  }
  // Unusable lines and values are passed over without a message; no row prints anything.
  EXPECT_EQ("", Console());
}

TEST_F(ReceiverTest, MissingPortStringEndsWith57AndShowsNoStatus) {
  std::string ini = Path("test.ini");
  // Reading accepts an INI without PORTSTR, as the rows above that expect an empty PortStr show.
  // The 57 therefore comes from the check made after the reading.
  EXPECT_EQ(kExitNoPortString, LoadIni("STDOUT=YES\nFILESTR=x.txt\n"));
  EXPECT_EQ(kExitNoPortString, Globals.ExitCode);
  EXPECT_EQ(Lines({"*** FATAL ERROR ****: PortStr not found in " + ini,
                   "***ERROR*** exit, ExitCode: 57"}),
            Console());
  EXPECT_EQ("", Globals.StatusStr);
}

TEST_F(ReceiverTest, IniFileFailuresEndWith54To56) {
  struct Case {
    // The disk operation whose first call fails; error is the errno value it fails with.
    FakeDisk::Op op;
    int error;
    int code;
    const char* first_line;
  } cases[] = {
      {FakeDisk::Op::Open, EACCES, kExitIniOpenFailed, "*** FATAL ERROR ****: opening: "},
      // A read that fails is no end of the file: settings read in part
      // would start a run without its log or with the wrong port.
      {FakeDisk::Op::Read, EIO, kExitIniReadFailed, "*** FATAL ERROR **** reading: "},
      {FakeDisk::Op::Close, EIO, kExitIniCloseFailed, "*** FATAL ERROR **** closing: "},
  };
  for (const Case& c : cases) {
    // A new disk for each row, so that the count of calls and of open handles starts at zero.
    FakeDisk disk;
    const std::string ini = NativePath("cfg/test.ini");
    disk.Put(ini, "PORTSTR=COM1:\n");
    SetCommandLine(std::vector<std::string>{"Zendrel", ini});
    disk.FailNth(c.op, 1, c.error);
    Globals.ExitCode = 0;
    EXPECT_EQ(c.code, READINIFILE());
    EXPECT_EQ(c.code, Globals.ExitCode);
    // The message shows the program's own error number, not errno: EACCES appears as 2 and EIO as
    // 3.
    EXPECT_EQ(Lines({c.first_line + ini, "Error code returned was: " +
                                             std::to_string(c.code == kExitIniOpenFailed ? 2 : 3),
                     "***ERROR*** exit, ExitCode: " + std::to_string(c.code)}),
              Console());
    // A failed read or close may leave the file in the table. Once the table is emptied, a handle
    // still open on the disk would be a leak.
    CloseAllFiles();
    EXPECT_EQ(0u, disk.OpenHandles());
  }
}

TEST_F(ReceiverTest, IniFileIsReadThroughTheDisk) {
  FakeDisk disk;
  const std::string ini = NativePath("cfg/test.ini");
  // The line cut short by byte 26 still counts, so FILESTR is set without a line end, while the
  // EOL=1 behind the byte is ignored. The literal is split because E is a hex digit.
  disk.Put(ini, "PORTSTR=COM7:\r\nFILESTR=run.txt\x1a" "EOL=1\n");
  SetCommandLine(std::vector<std::string>{"Zendrel", ini});
  ASSERT_EQ(0, READINIFILE());
  EXPECT_EQ("COM7:", Globals.PortStr);
  EXPECT_EQ("run.txt", Globals.FileStr);
  EXPECT_EQ("\r\n", Globals.Eol) << "byte 26 ends the file";
  EXPECT_EQ(0u, disk.OpenHandles());
}

// Columns aligned with TABs, as hand-written INI files often are.
TEST_F(ReceiverTest, TabsAroundTheEqualsSignAreBlanks) {
  // The key word "ctlx" gives 24 as "CtlX" does, so case is ignored here, unlike for
  // DELIMITER=comma. The quotes around the port string stay part of the value.
  LoadIni("PORTSTR\t= \"COM3:9600\"\t; port\nFILESTR\t=\trun.txt\t\n\tEXITKEY\t=\tctlx\n");
  EXPECT_EQ("\"COM3:9600\"", Globals.PortStr);
  EXPECT_EQ("run.txt", Globals.FileStr);
  EXPECT_EQ(1, Globals.LogToFile);
  EXPECT_EQ(24, Globals.ExitKey);
}

TEST_F(ReceiverTest, SampleIniIsAValidSetting) {
  // Reads the sample from the source tree, so a changed setting there has to be changed here too.
  // The macro must be a string literal, as it is joined to the next one at compile time.
  SetCommandLine(std::vector<std::string>{"Zendrel", ZENDREL_SOURCE_DIR "/Quorvane.ini"});
  ASSERT_EQ(0, READINIFILE());
  ASSERT_EQ(0, EVALGLOBALS());
  EXPECT_EQ("COM1:9600,N,8,1,DS0", Globals.PortStr);
  // The number stays 0000 because SwitchHrs is 0; without switching no free name is searched for.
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
