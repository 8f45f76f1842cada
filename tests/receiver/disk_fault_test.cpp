// Whole runs of the receiver on the in-memory disk that fills up, hits a
// file-size limit or fails a call: whatever ends the run, the log holds only
// whole records and, when it has one, a whole closing line.
#include <cerrno>
#include <functional>

#include "files/file_lookup.h"
#include "files/serial.h"
#include "receiver/zendrel.h"
#include "receiver/zendrel_Functions.h"
#include "receiver/zendrel_Globals.h"
#include "tests/fakes/fake_disk.h"
#include "tests/receiver/receiver_fixture.h"

namespace {

const std::string kPort = "COM1:9600,N,8,1,CS0,DS0";
const std::string kRecord = "12.5\r\n";
const std::string kClosingEnd = " at 14:03:22 on 10-08-2013\r\n";

std::string Times(int n, const std::string& text) {
  std::string out;
  for (int i = 0; i < n; ++i) out += text;
  return out;
}

class DiskFaultRunTest : public ReceiverTest {
 protected:
  // A run whose INI file and log live on the fake disk; `room` bytes are
  // left for the log when it is not SIZE_MAX.
  int RunOnDisk(size_t room = SIZE_MAX, const std::string& more = "") {
    const std::string ini = "PORTSTR=" + kPort + "\nFILESTR=log.txt\n" + more;
    disk.Put(NativePath("run.ini"), ini);
    if (room != SIZE_MAX) disk.SetCapacity(ini.size() + room);
    std::string program = "Zendrel";
    std::string name = "run.ini";
    char* argv[] = {&program[0], &name[0], nullptr};
    return ZendrelRun(2, argv, false);
  }
  std::string Log() const { return disk.Content("log.txt"); }
  std::string Closing(int code) const { return "Exit Code: " + std::to_string(code) + kClosingEnd; }

  FakeDisk disk;
};

}  // namespace

TEST_F(DiskFaultRunTest, AFullDiskEndsWith61AndKeepsOnlyWholeRecords) {
  // Room for three records and four bytes of the fourth: neither the fourth
  // record nor the closing line fits.
  serial.state->Receive(Times(5, kRecord) + "\x04");
  EXPECT_EQ(kExitLogWriteFailed, RunOnDisk(3 * kRecord.size() + 4));
  EXPECT_EQ(Lines({"12.5", "12.5", "12.5", "12.5", "***Error*** writting file: log.txt",
                   "Error reported was: 3", "***ERROR*** exit, ExitCode: 61"}),
            Console());
  EXPECT_EQ(Times(3, kRecord), Log());
  EXPECT_FALSE(FileIsOpen(3));
  EXPECT_EQ(0u, disk.OpenHandles());
}

TEST_F(DiskFaultRunTest, AFileSizeLimitEndsWith61AndKeepsOnlyWholeRecords) {
  disk.SetFileSizeLimit(2 * kRecord.size() + 1);
  serial.state->Receive(Times(3, kRecord) + "\x04");
  EXPECT_EQ(kExitLogWriteFailed, RunOnDisk());
  EXPECT_EQ(Times(2, kRecord), Log());
}

TEST_F(DiskFaultRunTest, AClosingLineThatDoesNotFitLeavesNothing) {
  // The disk fills with the last record: the normal end stays normal, and
  // the closing line that cannot be written whole is taken out again.
  struct Case {
    int code;
    std::function<void()> ending;
    const char* report;
  } cases[] = {
      {kExitEotReceived, [this] { serial.state->Receive(Times(2, kRecord) + "\x04"); },
       "Normal exit, EOT recieved in data stream"},
      {kExitKeyPressed,
       [this] {
         serial.state->Receive(Times(2, kRecord));
         auto previous = clock.on_pause;
         clock.on_pause = [this, previous](unsigned pause) {
           if (pause == 2) keys.PushChar(27);
           previous(pause);
         };
       },
       "Normal exit, User pressed exit key"},
  };
  for (const Case& c : cases) {
    disk.Remove("log.txt");
    Globals = GlobalsRecord();
    c.ending();
    EXPECT_EQ(c.code, RunOnDisk(2 * kRecord.size() + 10)) << c.code;
    EXPECT_EQ(Lines({"12.5", "12.5", c.report}), Console()) << c.code;
    EXPECT_EQ(Times(2, kRecord), Log()) << c.code;
  }
}

TEST_F(DiskFaultRunTest, AFailedFlushEndsWith61AndTheClosingLineStillFollows) {
  // The INI file is read, not flushed: the log's second flush is the
  // second record's.
  disk.FailNth(FakeDisk::Op::Flush, 2, EIO);
  serial.state->Receive(Times(3, kRecord) + "\x04");
  EXPECT_EQ(kExitLogWriteFailed, RunOnDisk());
  EXPECT_EQ(kRecord + Closing(kExitLogWriteFailed), Log());
}

TEST_F(DiskFaultRunTest, AShortWriteIsNoFailure) {
  disk.ShortWrite(1, 2);
  serial.state->Receive(kRecord + "\x04");
  EXPECT_EQ(kExitEotReceived, RunOnDisk());
  EXPECT_EQ(kRecord + Closing(kExitEotReceived), Log());
}

TEST_F(DiskFaultRunTest, ACutBackThatFailsIsSaidInALineOfItsOwn) {
  disk.FailNth(FakeDisk::Op::Write, 2, ENOSPC, 2);
  disk.FailNth(FakeDisk::Op::Truncate, 1, EIO);
  serial.state->Receive(Times(2, kRecord) + "\x04");
  EXPECT_EQ(kExitLogWriteFailed, RunOnDisk());
  EXPECT_EQ(Lines({"12.5", "12.5", "***Error*** writting file: log.txt", "Error reported was: 3",
                   "***Error*** the log may end in a cut record: log.txt",
                   "***ERROR*** exit, ExitCode: 61"}),
            Console());
  EXPECT_EQ(kRecord + "12" + Closing(kExitLogWriteFailed), Log());
}

TEST_F(DiskFaultRunTest, ACutRecordIsSaidOnceWhenTheClosingLineFailsToo) {
  // The disk stays full and refuses every cut-back: the record's write
  // leaves two bytes behind, the closing line's takes nothing.
  disk.FailNth(FakeDisk::Op::Write, 2, ENOSPC, 2);
  disk.FailNth(FakeDisk::Op::Write, 3, ENOSPC, 0);
  disk.FailNth(FakeDisk::Op::Write, 4, ENOSPC, 0);
  disk.FailNth(FakeDisk::Op::Truncate, 1, EIO);
  disk.FailNth(FakeDisk::Op::Truncate, 2, EIO);
  serial.state->Receive(Times(2, kRecord) + "\x04");
  EXPECT_EQ(kExitLogWriteFailed, RunOnDisk());
  EXPECT_EQ(Lines({"12.5", "12.5", "***Error*** writting file: log.txt", "Error reported was: 3",
                   "***Error*** the log may end in a cut record: log.txt",
                   "***ERROR*** exit, ExitCode: 61"}),
            Console());
  EXPECT_EQ(kRecord + "12", Log());
}

TEST_F(DiskFaultRunTest, AClosingLineWhoseCutBackFailsIsSaid) {
  serial.state->Receive(kRecord + "\x04");
  // The record's write is the first, the closing line's the second.
  disk.FailNth(FakeDisk::Op::Write, 2, ENOSPC, 5);
  disk.FailNth(FakeDisk::Op::Truncate, 1, EIO);
  EXPECT_EQ(kExitEotReceived, RunOnDisk());
  EXPECT_EQ(Lines({"12.5", "***Error*** the log may end in a cut record: log.txt",
                   "Normal exit, EOT recieved in data stream"}),
            Console());
  EXPECT_EQ(kRecord + "Exit ", Log());
}

namespace {

// A run with hourly switching on the fake disk, its log open as the
// start-up leaves it.
class DiskFaultSwitchTest : public ReceiverTest {
 protected:
  // Starts at 10:30 with the first log open, switching every hour.
  void Start() {
    CloseAllFiles();
    disk.Remove("log0000.txt");
    disk.Remove("log0001.txt");
    ResetFileNameBuilder();
    clock.Set(2013, 10, 8, 10, 30, 0);
    Globals = GlobalsRecord();
    INITALIZEGLOBALS();
    Globals.PortStr = kPort;
    Globals.FileStr = "log0000.txt";
    Globals.LogToFile = 1;
    Globals.SwitchHrs = 1;
    ASSERT_EQ(0, EVALGLOBALS());
    ASSERT_EQ(0, OPENCOMMUNICATIONS());
    Console();
  }
  int Record(int hour, const std::string& text) {
    clock.Set(2013, 10, 8, hour, 5, 0);
    std::string line = text;
    return PROCESSDATA(line);
  }
  FakeDisk disk;
};

}  // namespace

TEST_F(DiskFaultSwitchTest, AFailedSwitchLeavesTheOldLogWhole) {
  struct Case {
    FakeDisk::Op op;
    int code;
  } cases[] = {{FakeDisk::Op::Close, kExitSwitchCloseFailed},
                {FakeDisk::Op::Open, kExitSwitchOpenFailed}};
  for (const Case& c : cases) {
    Start();
    EXPECT_EQ(0, Record(11, "a"));
    disk.FailNth(c.op, 1, EIO);
    EXPECT_EQ(c.code, Record(12, "b"));
    EXPECT_EQ(c.code, CLOSECOMMUNICATIONS());
    Console();
    EXPECT_EQ("a\r\n", disk.Content("log0000.txt")) << c.code;
    EXPECT_EQ("", disk.Content("log0001.txt")) << c.code;
    EXPECT_FALSE(FileIsOpen(3));
    EXPECT_EQ(0u, disk.OpenHandles());
  }
}

TEST_F(DiskFaultRunTest, ALogNameWithANulByteIsRefusedWith59) {
  const std::string name = std::string("a.txt") + '\0' + "/b/c.txt";
  const std::string ini = "PORTSTR=" + kPort + "\nFILESTR=" + name + "\n";
  disk.Put(NativePath("run.ini"), ini);
  std::string program = "Zendrel";
  std::string ini_name = "run.ini";
  char* argv[] = {&program[0], &ini_name[0], nullptr};
  EXPECT_EQ(kExitLogOpenFailed, ZendrelRun(2, argv, false));
  EXPECT_EQ(Lines({"***Error*** opening file: " + name, "Error reported was: 2",
                   "***ERROR*** exit, ExitCode: 59"}),
            Console());
  EXPECT_FALSE(disk.Has("a.txt"));
  EXPECT_FALSE(FileIsOpen(2));
}
