// Whole runs of the receive loop through the fake device, keyboard and clock.

#include "console/error.h"
#include "files/serial.h"
#include "receiver/zendrel.h"
#include "receiver/zendrel_Functions.h"
#include "receiver/zendrel_Globals.h"
#include "tests/receiver/receiver_fixture.h"

namespace {

// Runs the receiver from its INI file to the closing line of the log, with a fake device, keyboard
// and clock. Bytes are queued in the device before the run, or an action is tied to an idle pass
// with AtPause; both must be in place first, because Run returns only when the run is over.
// Console text, log and exit code are checked afterwards. The last two tests skip the start-up:
// they put FailingEntry objects under file numbers 2 (port) and 3 (log) and call COMMUNICATIONS or
// CLOSECOMMUNICATIONS themselves.
const std::string kPort = "COM1:9600,N,8,1,CS0,DS0";
// Follows "Exit Code: nn" in the log. The time is fixed because the fake clock stands at it in
// these runs.
const std::string kClosing = " at 14:03:22 on 10-08-2013\r\n";

class RunTest : public ReceiverTest {
 protected:
  std::string Ini(const std::string& more = "") {
    return "PORTSTR=" + kPort + "\nFILESTR=" + Path("log.txt") + "\n" + more;
  }
  std::string Log() { return ReadFile(Path("log.txt")); }
};

}  // namespace

TEST_F(RunTest, LinesBecomeRecordsUntilEot) {
  // CR LF ends one record, not two: the LF finds an empty buffer and adds nothing to the log.
  serial.state->Receive("12.5\r\n13.0\r\n");
  AtPause(3, [this] { serial.state->Receive("\x04"); });
  EXPECT_EQ(kExitEotReceived, Run(Ini("APNDTIME=YES\n")));
  // The log keeps the TABs, while the console shows blanks up to the next multiple of four
  // columns: the date's 10 are filled to 12, and the 20 after the time to 24.
  EXPECT_EQ(Lines({"2013-10-08  14:03:22    12.5", "2013-10-08  14:03:22    13.0",
                   "Normal exit, EOT recieved in data stream"}),
            Console());
  EXPECT_EQ("2013-10-08\t14:03:22\t12.5\r\n2013-10-08\t14:03:22\t13.0\r\nExit Code: 51" + kClosing,
            Log());
  EXPECT_FALSE(FileIsOpen(2));
  EXPECT_FALSE(FileIsOpen(3));
  EXPECT_EQ(0, serial.state->open_devices);
}

TEST_F(RunTest, OnlyTabAndPrintableBytesReachARecord) {
  // Bytes 1, 7, 127 and 128 to 255 are dropped without ending the line, so what is left around
  // them joins up as A, TAB, BCD. The X has no line end; EOT writes it as a record. The literals
  // are split before C and D because both are hex digits.
  std::string bytes = "A\tB\x07" "C";
  for (int b = 128; b < 256; ++b) bytes += static_cast<char>(b);
  bytes += "\x01\x7f" "D\rX\x04";
  serial.state->Receive(bytes);
  EXPECT_EQ(kExitEotReceived, Run(Ini()));
  EXPECT_EQ("A\tBCD\r\nX\r\nExit Code: 51" + kClosing, Log());
}

TEST_F(RunTest, EotWithEmptyBufferWritesNoRecord) {
  serial.state->Receive("\r\n\x04");
  EXPECT_EQ(kExitEotReceived, Run(Ini("EOL=1\n")));
  // The closing line ends with CR LF whatever the records use.
  EXPECT_EQ("Exit Code: 51" + kClosing, Log());
}

TEST_F(RunTest, QuestionMarkShowsTheStatusAndTheExitKeyEnds) {
  // '?' and '/' both print the status. The record that arrives later shows that receiving goes on
  // after them.
  AtPause(2, [this] { keys.PushChar('?'); });
  AtPause(4, [this] { keys.PushChar('/'); });
  AtPause(6, [this] { serial.state->Receive("7\r"); });
  AtPause(8, [this] { keys.PushChar('q'); });
  EXPECT_EQ(kExitKeyPressed, Run(Ini("EXITKEY=113\n")));
  // Taken after the run, since StatusStr is built during it.
  const std::string status = Globals.StatusStr + "\r\n";
  EXPECT_EQ(status + status + Lines({"7", "Normal exit, User pressed exit key"}), Console());
  EXPECT_EQ("7\r\nExit Code: 50" + kClosing, Log());
}

TEST_F(RunTest, EscapeIsTheDefaultExitKey) {
  AtPause(2, [this] { keys.PushChar(27); });
  EXPECT_EQ(kExitKeyPressed, Run(Ini()));
  EXPECT_EQ(Lines({"Normal exit, User pressed exit key"}), Console());
}

TEST_F(RunTest, KeysPressedDuringStartUpAreDiscarded) {
  // If this key survived the start-up, the run would end with 50 before reaching the EOT.
  keys.PushChar('q');
  serial.state->Receive("X\x04");
  EXPECT_EQ(kExitEotReceived, Run(Ini("EXITKEY=113\n")));
}

TEST_F(RunTest, ExitKeyZeroNeverFiresOnAnIdleKeyboard) {
  // Several passes go by without a key, so an idle keyboard mistaken for key 0 would end the run
  // with 50.
  AtPause(5, [this] { serial.state->Receive("\x04"); });
  EXPECT_EQ(kExitEotReceived, Run(Ini("EXITKEY=0\n")));
  EXPECT_EQ(0, Globals.ExitKey);
}

TEST_F(RunTest, StatusAtStartWithStdOut) {
  // The EOT is waiting from the start, so the status can only come from STDOUT=YES and not from a
  // key.
  serial.state->Receive("\x04");
  EXPECT_EQ(kExitEotReceived, Run(Ini("STDOUT=YES\n")));
  EXPECT_EQ(Globals.StatusStr + "\r\n" + Lines({"Normal exit, EOT recieved in data stream"}),
            Console());
}

TEST_F(RunTest, ASecondRunAppendsToTheSameLog) {
  serial.state->Receive("first\r\x04");
  EXPECT_EQ(kExitEotReceived, Run(Ini()));
  serial.state->Receive("second\r\x04");
  EXPECT_EQ(kExitEotReceived, Run(Ini()));
  EXPECT_EQ("first\r\nExit Code: 51" + kClosing + "second\r\nExit Code: 51" + kClosing, Log());
}

TEST_F(RunTest, ReadFailureEndsWith60) {
  serial.state->failing.insert("Read");
  // Gives the loop something to read, so that the failing read is reached.
  serial.state->Receive("X");
  EXPECT_EQ(kExitPortReadFailed, Run(Ini()));
  EXPECT_EQ(Lines({"***Fatal Error*** reading com port", kPort, "Error code was: 3",
                   "***ERROR*** exit, ExitCode: 60"}),
            Console());
  EXPECT_EQ("Exit Code: 60" + kClosing, Log());
}

TEST_F(RunTest, ProceduresRegisterForTheAbortReport) {
  std::string module;
  std::string procedure;
  // The names are taken inside the loop, where COMMUNICATIONS is the registered procedure. They
  // are copied into strings because both have changed back by the time the run is over.
  AtPause(1, [&] {
    module = ErrorModule();
    procedure = ErrorProcedure();
    serial.state->Receive("\x04");
  });
  EXPECT_EQ(kExitEotReceived, Run(Ini()));
  EXPECT_EQ("zendrel_Functions", module);
  EXPECT_EQ("COMMUNICATIONS", procedure);
  EXPECT_STREQ("zendrel", ErrorModule());
  EXPECT_STREQ("", ErrorProcedure());
}

TEST_F(RunTest, HelpEndsWith52WithoutTouchingThePort) {
  std::string program = "Zendrel";
  std::string help = "/?";
  // Laid out like main's argv: writable characters and a null pointer at the end.
  char* argv[] = {&program[0], &help[0], nullptr};
  EXPECT_EQ(kExitHelpShown, ZendrelRun(2, argv, false));
  EXPECT_EQ(Globals.HeaderStr + "Normal exit, ExitCode: 52\r\n", Console());
  EXPECT_EQ(0u, Globals.HeaderStr.find("Program Name: Zendrel\r\n"
                                       "Program Vers: 1.5.1 (8 October  2013)\r\n"));
  EXPECT_NE(std::string::npos, Globals.HeaderStr.find("Please read 'Quorvane.ini' for help.\r\n"));
  EXPECT_TRUE(serial.state->calls.empty());
}

TEST_F(RunTest, MissingPortStringEndsWith57BeforeThePort) {
  EXPECT_EQ(kExitNoPortString, Run("FILESTR=" + Path("log.txt") + "\n"));
  EXPECT_EQ(Lines({"*** FATAL ERROR ****: PortStr not found in " + Path("run.ini"),
                   "***ERROR*** exit, ExitCode: 57"}),
            Console());
  EXPECT_TRUE(serial.state->calls.empty());
}

TEST_F(RunTest, PortOpenFailureEndsWith58AndStillCreatesTheLog) {
  serial.state->failing.insert("Open");
  // The log is opened even though the port failed. It stays empty, as this ending writes no
  // closing line.
  EXPECT_EQ(kExitPortOpenFailed, Run(Ini()));
  EXPECT_EQ(Lines({"***Fatal Error*** opening com port using string: ", kPort,
                   "Error code was: 2", "***ERROR*** exit, ExitCode: 58"}),
            Console());
  EXPECT_EQ("", Log());
  EXPECT_TRUE(std::filesystem::exists(Path("log.txt")));
}

TEST_F(RunTest, LogOpenFailureEndsWith59AndClosesThePort) {
  const std::string missing = Path("no/such/folder/log.txt");
  EXPECT_EQ(kExitLogOpenFailed, Run("PORTSTR=" + kPort + "\nFILESTR=" + missing + "\n"));
  EXPECT_EQ(Lines({"***Error*** opening file: " + missing, "Error reported was: 2",
                   "***ERROR*** exit, ExitCode: 59"}),
            Console());
  // The port was opened before the log failed, so the ending has to close it again.
  EXPECT_EQ(0, serial.state->open_devices);
  EXPECT_FALSE(FileIsOpen(2));

  serial.state->failing.insert("Open");
  // With both failing, both messages appear and the later code, 59, replaces 58.
  EXPECT_EQ(kExitLogOpenFailed, Run("PORTSTR=" + kPort + "\nFILESTR=" + missing + "\n"));
  EXPECT_EQ(Lines({"***Fatal Error*** opening com port using string: ", kPort,
                   "Error code was: 2", "***ERROR*** exit, ExitCode: 58",
                   "***Error*** opening file: " + missing, "Error reported was: 2",
                   "***ERROR*** exit, ExitCode: 59"}),
            Console());
}

TEST_F(RunTest, FailedRecordBeforeEotKeeps61) {
  // COMMUNICATIONS is called without the start-up, so the settings it needs are filled in by hand.
  Globals.PortStr = kPort;
  Globals.FileStr = "full.txt";
  Globals.LogToFile = 1;
  ASSERT_EQ(0, OpenSerialFile(2, kPort));
  auto log = std::make_unique<FailingEntry>(FileKind::Disk);
  log->print_error = 3;
  FailingEntry* full = log.get();  // the table owns it until the close
  // Shared with the entry, so the text can still be read after the close has destroyed the entry.
  std::shared_ptr<std::string> printed = log->printed;
  ASSERT_EQ(0, InstallFileEntry(3, std::move(log)));
  serial.state->Receive("X\x04");
  // The X reaches the console but not the log. The EOT right behind it must not turn the failure
  // into a normal ending with 51.
  EXPECT_EQ(kExitLogWriteFailed, COMMUNICATIONS());
  EXPECT_EQ("", *printed);
  // Room again for the closing line: it is still written, with the code
  // of the failure.
  full->print_error = 0;
  EXPECT_EQ(kExitLogWriteFailed, CLOSECOMMUNICATIONS());
  EXPECT_EQ("Exit Code: 61" + kClosing, *printed);
  EXPECT_EQ(Lines({"X", "***Error*** writting file: full.txt", "Error reported was: 3",
                   "***ERROR*** exit, ExitCode: 61"}),
            Console());
  EXPECT_FALSE(FileIsOpen(3));
}

TEST_F(RunTest, CloseFailuresGive62And63ButReportTheEndingCode) {
  Globals.FileStr = "log.txt";
  Globals.LogToFile = 1;
  auto port = std::make_unique<FailingEntry>(FileKind::Serial);
  port->close_error = 3;
  auto log = std::make_unique<FailingEntry>(FileKind::Disk);
  std::shared_ptr<std::string> printed = log->printed;
  ASSERT_EQ(0, InstallFileEntry(2, std::move(port)));
  ASSERT_EQ(0, InstallFileEntry(3, std::move(log)));
  // The run's ending code, set by hand. A failed close changes only the value returned; the
  // console and the closing line still report 50.
  Globals.ExitCode = kExitKeyPressed;
  EXPECT_EQ(kExitPortCloseFailed, CLOSECOMMUNICATIONS());
  EXPECT_EQ(Lines({"***Error*** closing file COM port", "Error reported was: 3",
                   "Normal exit, User pressed exit key"}),
            Console());
  EXPECT_EQ("Exit Code: 50" + kClosing, *printed);
  // The log is written and closed although closing the port failed first.
  EXPECT_FALSE(FileIsOpen(3));

  // Empties the table so that numbers 2 and 3 can be filled again for the second half.
  CloseAllFiles();
  ASSERT_EQ(0, InstallFileEntry(2, std::make_unique<FailingEntry>(FileKind::Serial)));
  log = std::make_unique<FailingEntry>(FileKind::Disk);
  log->close_error = 3;
  printed = log->printed;
  ASSERT_EQ(0, InstallFileEntry(3, std::move(log)));
  Globals.ExitCode = kExitEotReceived;
  EXPECT_EQ(kExitLogCloseFailed, CLOSECOMMUNICATIONS());
  EXPECT_EQ(Lines({"***Error*** closing file: log.txt", "Error reported was: 3",
                   "Normal exit, EOT recieved in data stream"}),
            Console());
  // The closing line is written before the close is tried, so it is there even when the close
  // fails.
  EXPECT_EQ("Exit Code: 51" + kClosing, *printed);
}
