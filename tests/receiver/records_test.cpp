// Record and console forms, and a failed record write.

#include "receiver/zendrel_Functions.h"
#include "receiver/zendrel_Globals.h"
#include "tests/receiver/receiver_fixture.h"

namespace {

// Both helpers put the log at file number 3 and set LogToFile, so PROCESSDATA writes either to a
// real file in the scratch folder or to an entry whose errors the test chooses.
class RecordTest : public ReceiverTest {
 protected:
  void OpenLog() {
    Globals.FileStr = Path("log.txt");
    Globals.LogToFile = 1;
    ASSERT_EQ(0, OpenDiskFile(Globals.FileStr, FileMode::Append, 3));
  }
  // A log whose writes fail as the entry is told.
  FailingEntry* FailingLog() {
    // No such file is created; the name only has to turn up in the error message.
    Globals.FileStr = "full.txt";
    Globals.LogToFile = 1;
    auto entry = std::make_unique<FailingEntry>(FileKind::Disk);
    // The pointer is taken before ownership moves into the file table. Use it only until the entry
    // is closed.
    FailingEntry* log = entry.get();
    EXPECT_EQ(0, InstallFileEntry(3, std::move(entry)));
    return log;
  }
};

}  // namespace

TEST_F(RecordTest, ConsoleAndLogFormsFollowTheSettings) {
  // The record takes Delimiter and Eol in every row. The console uses Delimiter only with StdOut
  // set; otherwise two blanks follow the date and four the time. Its line ends with CR LF whatever
  // Eol is.
  struct Case {
    int8_t apnd_time;
    int8_t std_out;
    std::string delimiter;
    std::string eol;
    std::string console;
    std::string record;
  } cases[] = {
      {0, 0, ", ", "\r\n", "21.5", "21.5\r\n"},
      {0, 1, "\t", "\n", "21.5", "21.5\n"},
      {1, 0, "\t", "\r\n", "2013-10-08  14:03:22    21.5", "2013-10-08\t14:03:22\t21.5\r\n"},
      {1, 1, "\t", "\r\n", "2013-10-08\t14:03:22\t21.5", "2013-10-08\t14:03:22\t21.5\r\n"},
      {1, 0, ", ", "\r\n", "2013-10-08  14:03:22    21.5", "2013-10-08, 14:03:22, 21.5\r\n"},
      {1, 1, "", "\n", "2013-10-0814:03:2221.5", "2013-10-0814:03:2221.5\n"},
      {1, 1, ": ", "\r", "2013-10-08: 14:03:22: 21.5", "2013-10-08: 14:03:22: 21.5\r"},
  };
  OpenLog();
  // The file stays open in append mode across the rows, so the expected content grows by one
  // record each time.
  std::string log;
  for (const Case& c : cases) {
    Globals.ApndTime = c.apnd_time;
    Globals.StdOut = c.std_out;
    Globals.Delimiter = c.delimiter;
    Globals.Eol = c.eol;
    // Set anew for each row, since a successful PROCESSDATA empties it.
    std::string line = "21.5";
    EXPECT_EQ(0, PROCESSDATA(line));
    EXPECT_EQ("", line);
    EXPECT_EQ(c.console + "\r\n", Console());
    // Every record is flushed at once: it is in the file while it is open.
    log += c.record;
    EXPECT_EQ(log, ReadFile(Path("log.txt")));
  }
}

TEST_F(RecordTest, WithoutLogTheLineIsOnlyShown) {
  Globals.ApndTime = 1;
  std::string line = "21.5";
  EXPECT_EQ(0, PROCESSDATA(line));
  EXPECT_EQ("", line);
  EXPECT_EQ("2013-10-08  14:03:22    21.5\r\n", Console());
  EXPECT_FALSE(FileIsOpen(3));
}

TEST_F(RecordTest, UnknownClockGivesEmptyDateAndTime) {
  Globals.ApndTime = 1;
  clock.SetLocalTimeFails(true);
  std::string line = "21.5";
  EXPECT_EQ(0, PROCESSDATA(line));
  // The separators stay when date and time are empty: two blanks plus four give the six before the
  // value.
  EXPECT_EQ("      21.5\r\n", Console());
}

// Every row must report error 3. In {3, 1, 0} both operations would fail, and the print error 3 is
// the one shown, not the flush error 1.
TEST_F(RecordTest, FailedWriteOrFlushEndsWith61) {
  struct Case {
    int32_t print_error;
    int32_t flush_error;
    int8_t apnd_time;
  } cases[] = {{3, 0, 0}, {0, 3, 0}, {3, 1, 0}, {3, 0, 1}, {0, 3, 1}};
  for (const Case& c : cases) {
    CloseAllFiles();
    FailingEntry* log = FailingLog();
    log->print_error = c.print_error;
    log->flush_error = c.flush_error;
    // Cleared in each pass, so the check below cannot succeed on the code left by the previous
    // row.
    Globals.ExitCode = 0;
    Globals.ApndTime = c.apnd_time;
    std::string line = "21.5";
    EXPECT_EQ(kExitLogWriteFailed, PROCESSDATA(line));
    EXPECT_EQ(kExitLogWriteFailed, Globals.ExitCode);
    // The date, time and line end put around it for the record are gone.
    EXPECT_EQ("21.5", line) << "the line keeps its content";
    // The data line reaches the console even though its record fails, and the two error lines
    // follow it.
    EXPECT_EQ(Lines({c.apnd_time ? "2013-10-08  14:03:22    21.5" : "21.5",
                     "***Error*** writting file: full.txt", "Error reported was: 3"}),
              Console());
  }
}

TEST_F(RecordTest, ALongLineIsRecordedWhole) {
  OpenLog();
  Globals.ApndTime = 1;
  // Longer than three disk buffers and no multiple of one, so a record cut at a buffer boundary or
  // missing its tail would show.
  const std::string text(3 * kDiskBufferSize + 5, 'x');
  std::string line = text;
  EXPECT_EQ(0, PROCESSDATA(line));
  EXPECT_EQ("", line);
  EXPECT_EQ("2013-10-08  14:03:22    " + text + "\r\n", Console());
  EXPECT_EQ("2013-10-08\t14:03:22\t" + text + "\r\n", ReadFile(Path("log.txt")));
}
