// Numbered log names and the hourly switch, on the fake clock.

#include <filesystem>

#include "files/serial.h"
#include "receiver/zendrel_Functions.h"
#include "receiver/zendrel_Globals.h"
#include "tests/fakes/fake_file_lookup.h"
#include "tests/receiver/receiver_fixture.h"

namespace {

// Checks how BUILDFILESTR turns a template such as log0000.txt into a free numbered name, and when
// PROCESSDATA moves the log on to the next one. The name tests fill Globals by hand and use a fake
// lookup; the switch tests write real files, with file number 2 as the port and 3 as the log.
// BUILDFILESTR remembers its place between calls, so each search goes on after the last number
// given. Record sets the clock before it hands over a line, because the hour at that moment
// decides whether the log is switched.
class LogNameTest : public ReceiverTest {
 protected:
  void Template(const std::string& name, int8_t hours) {
    Globals.FileStr = name;
    Globals.LogToFile = 1;
    Globals.SwitchHrs = hours;
  }
  FakeFileLookup lookup;
};

// A run with hourly switching, its log open as the start-up leaves it.
class LogSwitchTest : public ReceiverTest {
 protected:
  // The clock is set first, since the starting hour is what later hours are compared with.
  // EVALGLOBALS may change FileStr to a numbered name, so the log is opened afterwards under the
  // name in Globals. A failed ASSERT here leaves only this helper, not the test that called it.
  void Start(int hour, int minute, int8_t hours) {
    clock.Set(2013, 10, 8, hour, minute, 0);
    INITALIZEGLOBALS();
    Globals.PortStr = "COM1:";
    Globals.FileStr = Path("log0000.txt");
    Globals.LogToFile = 1;
    Globals.SwitchHrs = hours;
    ASSERT_EQ(0, EVALGLOBALS());
    ASSERT_EQ(0, OpenSerialFile(2, "COM1:9600,N,8,1,CS0,DS0"));
    ASSERT_EQ(0, OpenDiskFile(Globals.FileStr, FileMode::Append, 3));
  }
  int Record(int hour, int minute, const std::string& text) {
    clock.Set(2013, 10, 8, hour, minute, 0);
    std::string line = text;
    return PROCESSDATA(line);
  }
};

}  // namespace

TEST_F(LogNameTest, NumberFieldGivesTheFirstFreeName) {
  Template("C:\\logs\\data0000.txt", 1);
  lookup.names = {NativePath("C:\\logs\\data0000.txt"), NativePath("C:\\logs\\data0001.txt")};
  EXPECT_EQ("C:\\logs\\data0002.txt", BUILDFILESTR());
  EXPECT_EQ("C:\\logs\\data0002.txt", Globals.FileStr);
  // Later names start after the latest, skipping taken ones.
  lookup.names.insert(NativePath("C:\\logs\\data0003.txt"));
  // 0002 was never added to the lookup, so getting 0004 shows that the search goes on from the
  // last number and does not restart at 0000.
  EXPECT_EQ("C:\\logs\\data0004.txt", BUILDFILESTR());
}

TEST_F(LogNameTest, FurtherZerosAfterTheFieldAreDropped) {
  // Five zeros: the first four are the number field and the fifth is dropped.
  Template("log00000.txt", 2);
  EXPECT_EQ("log0000.txt", BUILDFILESTR());
  EXPECT_EQ("log0001.txt", BUILDFILESTR());
}

TEST_F(LogNameTest, NamesWithoutFieldOrWithoutSwitchingStayAsWritten) {
  Template("plain.txt", 3);
  EXPECT_EQ("plain.txt", BUILDFILESTR());
  // A name without a number field turns switching off, as there is no next name to move to.
  EXPECT_EQ(0, Globals.SwitchHrs);
  Template("log0000.txt", 0);
  EXPECT_EQ("log0000.txt", BUILDFILESTR());
  Globals.LogToFile = 0;
  EXPECT_EQ("", BUILDFILESTR());
  EXPECT_TRUE(lookup.asked.empty());
}

TEST_F(LogNameTest, AllNumbersTakenEndsTheSearchOnAnExistingName) {
  Template("log0000.txt", 1);
  char name[16];
  for (int n = 0; n < 10000; ++n) {
    std::snprintf(name, sizeof name, "log%04d.txt", n);
    lookup.names.insert(name);
  }
  EXPECT_EQ("log9999.txt", BUILDFILESTR());
  // Each number is asked for once, so the search ends after one lap even when nothing is free.
  EXPECT_EQ(10000u, lookup.asked.size());
  // At a switch the lap ends on the name in use, which is appended to.
  lookup.asked.clear();
  EXPECT_EQ("log9999.txt", BUILDFILESTR());
  EXPECT_EQ(10000u, lookup.asked.size());
  // After 9999 the numbering wraps round to 0000.
  EXPECT_EQ("log0000.txt", lookup.asked.front());
}

TEST_F(LogSwitchTest, SwitchesAtTheSecondHourChangeWithOneHour) {
  // The log is switched when HourCount exceeds SwitchHrs. 11:05 makes it 1, which is not more than
  // 1; 12:10 makes it 2, so the log changes before that record is written and the count returns to
  // 0. 13:20 makes it 1 again.
  Start(10, 30, 1);
  EXPECT_EQ(Path("log0000.txt"), Globals.FileStr);
  EXPECT_EQ(0, Record(11, 5, "at 11:05"));
  EXPECT_EQ(0, Record(12, 10, "at 12:10"));
  EXPECT_EQ(Path("log0001.txt"), Globals.FileStr);
  EXPECT_NE(std::string::npos, Globals.StatusStr.find("Logging data to: " + Path("log0001.txt")));
  EXPECT_EQ(0, Record(13, 20, "at 13:20"));
  CloseAllFiles();
  EXPECT_EQ("at 11:05\r\n", ReadFile(Path("log0000.txt")));
  EXPECT_EQ("at 12:10\r\nat 13:20\r\n", ReadFile(Path("log0001.txt")));
  EXPECT_FALSE(std::filesystem::exists(Path("log0002.txt")));
  EXPECT_EQ(1, Globals.HourCount);
}

TEST_F(LogSwitchTest, ALongGapCountsAsOneHourChange) {
  Start(10, 30, 1);
  EXPECT_EQ(0, Record(10, 59, "a"));
  // From 10 to 15 the hour differs once between two records, so the count rises by one, not five.
  EXPECT_EQ(0, Record(15, 10, "b"));
  EXPECT_EQ(1, Globals.HourCount);
  EXPECT_EQ(Path("log0000.txt"), Globals.FileStr);
  EXPECT_EQ(0, Record(16, 0, "c"));
  EXPECT_EQ(Path("log0001.txt"), Globals.FileStr);
}

TEST_F(LogSwitchTest, FailedCloseEndsWith64) {
  Start(10, 30, 1);
  // Frees number 3 for an entry that accepts records but fails to close.
  ASSERT_EQ(0, FileClose(3));
  auto entry = std::make_unique<FailingEntry>(FileKind::Disk);
  entry->close_error = 3;
  ASSERT_EQ(0, InstallFileEntry(3, std::move(entry)));
  EXPECT_EQ(0, Record(11, 0, "a"));
  Console();
  EXPECT_EQ(kExitSwitchCloseFailed, Record(12, 0, "b"));
  EXPECT_EQ(kExitSwitchCloseFailed, Globals.ExitCode);
  EXPECT_EQ(Lines({"b", "***Error*** closing file during file switch: " + Path("log0000.txt"),
                   "Error reported was: 3"}),
            Console());
  // The count goes back to 0 only when a switch succeeds.
  EXPECT_EQ(2, Globals.HourCount);
}

TEST_F(LogSwitchTest, FailedOpenEndsWith65AndTheLogIsClosed) {
  Start(10, 30, 1);
  // A folder of the next name is no file (so the name is chosen) but cannot
  // be opened as one.
  std::filesystem::create_directory(Path("log0001.txt"));
  EXPECT_EQ(0, Record(11, 0, "a"));
  Console();
  std::string line = "b";
  clock.Set(2013, 10, 8, 12, 0, 0);
  EXPECT_EQ(kExitSwitchOpenFailed, PROCESSDATA(line));
  EXPECT_EQ("b", line);
  EXPECT_EQ(Lines({"b", "***Error*** opening file during file switch: " + Path("log0001.txt"),
                   "Error reported was: 2", "***ERROR*** ExitCode: 65"}),
            Console());
  EXPECT_FALSE(FileIsOpen(3));
  // With the log already closed no closing line can be written, so the file ends with "a"; the
  // record "b" was only shown on the console.
  EXPECT_EQ(kExitSwitchOpenFailed, CLOSECOMMUNICATIONS());
  EXPECT_EQ(Lines({"***ERROR*** exit, ExitCode: 65"}), Console());
  EXPECT_EQ("a\r\n", ReadFile(Path("log0000.txt")));
}
