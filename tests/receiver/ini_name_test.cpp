// Finding the INI file and the help switches.

#include "receiver/zendrel_Functions.h"
#include "receiver/zendrel_Globals.h"
#include "tests/fakes/fake_file_lookup.h"
#include "tests/receiver/receiver_fixture.h"

namespace {

// Checks how GETINIFILENAME picks the INI file or answers a help request. Find sets the command
// line and calls it with the header text and the fallback name Zendrel.ini; Exist decides which
// names the fake lookup reports as present, and its asked list records the names tried, in order.
// The outcome shows in the return code, Globals.IniFile and the console text. Globals and the
// lookup keep their contents between calls in one test, so a test resets ExitCode or asked where
// an earlier call could hide a failure.
class IniNameTest : public ReceiverTest {
 protected:
  int Find(const std::vector<std::string>& command_line) {
    SetCommandLine(command_line);
    return GETINIFILENAME(Globals.HeaderStr, "Zendrel.ini");
  }
  // The lookup sees names with the platform's separators.
  void Exist(const std::vector<std::string>& names) {
    // Replaces the earlier set, so a name made present for one case cannot satisfy the next.
    lookup.names.clear();
    for (const std::string& name : names) lookup.names.insert(NativePath(name));
  }
  static std::vector<std::string> Native(std::vector<std::string> names) {
    for (std::string& name : names) name = NativePath(name);
    return names;
  }
  FakeFileLookup lookup;
};

}  // namespace

TEST_F(IniNameTest, HelpSwitchesPrintTheHeaderAndEndWith52) {
  // Case and outer blanks do not count. After another argument a switch needs its prefix: "lab.ini
  // /H" asks for help, "lab.ini help" in the next test does not.
  const std::vector<std::vector<std::string>> requests = {
      {"/?"},    {"-h"},     {"--H"}, {"/help"}, {"HeLp"},         {"?"},     {" -HELP "},
      {"--help"}, {"--?"},   {"-?"},  {"/H"},    {"lab.ini", "/H"}, {"", "?"},
  };
  for (const auto& request : requests) {
    std::vector<std::string> command_line = {"Zendrel"};
    command_line.insert(command_line.end(), request.begin(), request.end());
    // Reset so that the check of 52 below proves this call set it, not the one before.
    Globals.ExitCode = 0;
    lookup.asked.clear();
    EXPECT_EQ(kExitHelpShown, Find(command_line)) << request.back();
    EXPECT_EQ(kExitHelpShown, Globals.ExitCode);
    EXPECT_EQ(Globals.HeaderStr + "Normal exit, ExitCode: 52\r\n", Console());
    EXPECT_TRUE(lookup.asked.empty()) << "no INI file is looked for";
  }
}

TEST_F(IniNameTest, PathsThatMerelyContainASwitchAreIniNames) {
  const std::vector<std::vector<std::string>> names = {
      {"/home/me/lab.ini"}, {"C:\\data-hourly\\lab.ini"}, {"help.ini"},
      {"-hx"},              {"lab.ini", "help"},          {"?", "lab.ini"},
  };
  for (const auto& name : names) {
    std::vector<std::string> command_line = {"Zendrel"};
    command_line.insert(command_line.end(), name.begin(), name.end());
    // Only the first argument exists, so finding it shows that it was taken as a file name, even
    // when it is "?".
    Exist({name.front()});
    Globals.ExitCode = 0;
    EXPECT_EQ(0, Find(command_line)) << name.front();
    EXPECT_EQ(name.front(), Globals.IniFile);
  }
  EXPECT_EQ("", Console());
}

TEST_F(IniNameTest, NoIniFileListsEveryNameTriedAndEndsWith53) {
  // The blanks around the argument are trimmed before it is tried and listed.
  EXPECT_EQ(kExitNoIniFile, Find({"lab/Zendrel", "  missing.ini  "}));
  EXPECT_EQ(kExitNoIniFile, Globals.ExitCode);
  EXPECT_EQ(Globals.HeaderStr + "*** FATAL ERROR ****: No INI file found.\r\n"
                "These filneames were tried:\r\nmissing.ini\r\nlab/Zendrel.ini\r\nZendrel.ini\r\n"
                "\r\n"
                "***ERROR*** exit, ExitCode: 53\r\n",
            Console());
  EXPECT_EQ(Native({"missing.ini", "lab/Zendrel.ini", "Zendrel.ini"}), lookup.asked);
  EXPECT_EQ("", Globals.IniFile);

  Globals.ExitCode = 0;
  // Without an argument, the program's own name and the fallback are both Zendrel.ini; the repeat
  // is tried and listed twice.
  EXPECT_EQ(kExitNoIniFile, Find({"Zendrel"}));
  EXPECT_NE(std::string::npos,
            Console().find("These filneames were tried:\r\nZendrel.ini\r\nZendrel.ini\r\n\r\n"));
}

TEST_F(IniNameTest, CandidatesAreTriedInOrder) {
  // .exe in any case becomes .ini; the dot stays.
  Exist({"C:\\bin\\ZENDREL.ini"});
  EXPECT_EQ(0, Find({"C:\\bin\\ZENDREL.EXE"}));
  EXPECT_EQ("C:\\bin\\ZENDREL.ini", Globals.IniFile);

  // An existing argument wins over the program's own INI file.
  Exist({"lab.ini", "Zendrel.ini"});
  EXPECT_EQ(0, Find({"Zendrel", "lab.ini"}));
  EXPECT_EQ("lab.ini", Globals.IniFile);

  // A missing argument falls through to the program's name, then the fallback.
  Exist({"Zendrel.ini"});
  lookup.asked.clear();
  EXPECT_EQ(0, Find({"bin/zendrel", "missing.ini"}));
  EXPECT_EQ("Zendrel.ini", Globals.IniFile);
  EXPECT_EQ(Native({"missing.ini", "bin/zendrel.ini", "Zendrel.ini"}), lookup.asked);
  EXPECT_EQ("", Console());
}
