// The file table: refused calls and their error numbers, appending,
// buffering and the stream reference.

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "console/error.h"
#include "console/runtime.h"
#include "tests/fakes/fake_console_output.h"
#include "tests/fakes/fake_disk.h"
#include "files/disk.h"
#include "files/file_lookup.h"
#include "files/file_table.h"
#include "temp_folder.h"

namespace {

// An entry of no particular kind whose close can be made to fail.
class StubbornEntry : public OpenFile {
 public:
  explicit StubbornEntry(int32_t close_result, int* closes)
      : close_result_(close_result), closes_(closes) {}
  FileKind Kind() const override { return FileKind::Other; }
  int AtEnd() override {
    SetErrorNumber(0);
    return 0;
  }
  int32_t Close() override {
    ++*closes_;
    return close_result_;
  }

 private:
  int32_t close_result_;
  int* closes_;
};

using FileTableTest = TempFolderTest;

TEST_F(FileTableTest, RefusedCallsGiveTheirErrorNumber) {
  Write("in.ini", "a\n");
  struct Case {
    const char* what;
    std::function<int32_t()> call;
    int32_t expected;
  };
  std::string line;
  char byte = 0;
  const Case cases[] = {
      {"open 0", [&] { return OpenDiskFile(Path("in.ini"), FileMode::Input, 0); }, 1},
      {"open -1", [&] { return OpenDiskFile(Path("in.ini"), FileMode::Input, -1); }, 1},
      {"open 256", [&] { return OpenDiskFile(Path("in.ini"), FileMode::Input, 256); }, 1},
      {"open binary", [&] { return OpenDiskFile(Path("in.ini"), FileMode::Binary, 4); }, 1},
      {"open missing", [&] { return OpenDiskFile(Path("none.ini"), FileMode::Input, 1); }, 2},
      {"open folder", [&] { return OpenDiskFile(Path(""), FileMode::Input, 1); }, 2},
      {"append folder", [&] { return OpenDiskFile(Path(""), FileMode::Append, 3); }, 2},
      {"append in missing folder",
       [&] { return OpenDiskFile(Path("nowhere/log.txt"), FileMode::Append, 3); }, 2},
      {"close 0", [] { return FileClose(0); }, 1},
      {"close -1", [] { return FileClose(-1); }, 1},
      {"close 256", [] { return FileClose(256); }, 1},
      {"close free", [] { return FileClose(7); }, 1},
      {"line free", [&] { return FileLineInput(1, line); }, 1},
      {"line 256", [&] { return FileLineInput(256, line); }, 1},
      {"print free", [] { return FilePrint(3, "x", true); }, 1},
      {"print -1", [] { return FilePrint(-1, "x", false); }, 1},
      {"get free", [&] { return FileGet(2, &byte, 1); }, 1},
      {"put free", [&] { return FilePut(2, &byte, 1); }, 1},
      {"flush free", [] { return FileStreamRef(3).Flush(); }, 1},
  };
  for (const Case& c : cases) {
    SetErrorNumber(99);
    EXPECT_EQ(c.call(), c.expected) << c.what;
    EXPECT_EQ(ErrorNumber(), c.expected) << c.what;
  }
  for (int number : {-1, 0, 1, 3, 255, 256}) {
    EXPECT_FALSE(FileIsOpen(number)) << number;
    SetErrorNumber(0);
    EXPECT_EQ(FileAtEnd(number), -1) << number;
    EXPECT_EQ(ErrorNumber(), 1) << number;
    EXPECT_FALSE(FileStream(number).Valid()) << number;
  }
}

TEST_F(FileTableTest, SuccessClearsAnEarlierErrorNumber) {
  Write("in.ini", "a\n");
  EXPECT_EQ(FileClose(9), 1);
  EXPECT_EQ(OpenDiskFile(Path("in.ini"), FileMode::Input, 255), 0);
  EXPECT_EQ(ErrorNumber(), 0);
  EXPECT_TRUE(FileIsOpen(255));
}

TEST_F(FileTableTest, OpeningANumberInUseLeavesTheFirstWorking) {
  Write("in.ini", "first\nsecond\n");
  ASSERT_EQ(OpenDiskFile(Path("in.ini"), FileMode::Input, 3), 0);
  EXPECT_EQ(OpenDiskFile(Path("other.txt"), FileMode::Append, 3), 1);
  EXPECT_FALSE(std::filesystem::exists(Path("other.txt")));
  std::string line;
  EXPECT_EQ(FileLineInput(3, line), 0);
  EXPECT_EQ(line, "first");
  EXPECT_EQ(FileClose(3), 0);
  EXPECT_EQ(FileClose(3), 1);
  EXPECT_FALSE(FileIsOpen(3));
}

TEST_F(FileTableTest, AppendCreatesAndThenKeepsEarlierRecords) {
  ASSERT_EQ(OpenDiskFile(Path("log.txt"), FileMode::Append, 3), 0);
  EXPECT_EQ(FileAtEnd(3), 0);
  EXPECT_EQ(FilePrint(3, "one;", false), 0);
  EXPECT_EQ(FilePrint(3, "two\n", true), 0);
  EXPECT_EQ(FileClose(3), 0);
  ASSERT_EQ(OpenDiskFile(Path("log.txt"), FileMode::Append, 3), 0);
  EXPECT_EQ(FilePrint(3, "", true), 0);
  EXPECT_EQ(FilePrint(3, "three", false), 0);
  EXPECT_EQ(FileClose(3), 0);
  // Bytes go out untranslated: a lone LF stays one byte on every platform.
  EXPECT_EQ(Read("log.txt"), "one;two\n\r\n\r\nthree");
}

TEST_F(FileTableTest, TextStaysBufferedUntilWrittenOut) {
  // More than a default 4096-byte buffer holds, less than ours.
  const std::string record(8000, 'r');
  const std::pair<const char*, std::function<void()>> ways[] = {
      {"flush", [] { EXPECT_EQ(FileStream(3).Flush(), 0); }},
      {"close", [] { EXPECT_EQ(FileClose(3), 0); }},
      {"close all", [] { CloseAllFiles(); }},
  };
  for (const auto& way : ways) {
    std::filesystem::remove(Path("log.txt"));
    ASSERT_EQ(OpenDiskFile(Path("log.txt"), FileMode::Append, 3), 0) << way.first;
    ASSERT_EQ(FilePrint(3, record, false), 0);
    EXPECT_EQ(SizeOnDisk("log.txt"), 0u) << way.first;
    way.second();
    EXPECT_EQ(SizeOnDisk("log.txt"), record.size()) << way.first;
    FileClose(3);
  }
}

TEST_F(FileTableTest, FileStreamRefFollowsTheNumber) {
  ASSERT_EQ(OpenDiskFile(Path("a.txt"), FileMode::Append, 3), 0);
  FileStreamRef ref = FileStream(3);
  ASSERT_TRUE(ref.Valid());
  EXPECT_EQ(ref.Number(), 3);
  EXPECT_EQ(FileClose(3), 0);
  EXPECT_EQ(ref.Flush(), 1);  // closed: refused, not a dangling stream
  ASSERT_EQ(OpenDiskFile(Path("b.txt"), FileMode::Append, 3), 0);
  FilePrint(3, "b", false);
  EXPECT_EQ(ref.Flush(), 0);
  EXPECT_EQ(Read("b.txt"), "b");
}

TEST_F(FileTableTest, InstalledEntryWhoseCloseFailsStaysOpenUntilCloseAll) {
  int closes = 0;
  ASSERT_EQ(InstallFileEntry(2, std::make_unique<StubbornEntry>(3, &closes)), 0);
  EXPECT_EQ(InstallFileEntry(2, std::make_unique<StubbornEntry>(0, &closes)), 1);
  EXPECT_EQ(InstallFileEntry(0, std::make_unique<StubbornEntry>(0, &closes)), 1);
  EXPECT_EQ(InstallFileEntry(256, std::make_unique<StubbornEntry>(0, &closes)), 1);
  EXPECT_EQ(InstallFileEntry(5, nullptr), 1);
  EXPECT_EQ(closes, 0);

  // What the kind does not support is refused, and it is no disk file.
  std::string line = "x";
  char byte = 0;
  size_t got = 7;
  EXPECT_EQ(FileGet(2, &byte, 1, &got), 1);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(FilePut(2, &byte, 1), 1);
  EXPECT_EQ(FileLineInput(2, line), 1);
  EXPECT_EQ(FilePrint(2, "x", true), 1);
  EXPECT_FALSE(FileStream(2).Valid());
  EXPECT_EQ(FileStreamRef(2).Flush(), 1);
  EXPECT_EQ(FileAtEnd(2), 0);

  EXPECT_EQ(FileClose(2), 3);
  EXPECT_EQ(ErrorNumber(), 3);
  EXPECT_TRUE(FileIsOpen(2));
  CloseAllFiles();
  EXPECT_EQ(closes, 2);
  EXPECT_FALSE(FileIsOpen(2));
}

TEST_F(FileTableTest, ConsolePrintIsOneWriteEndedByCrLf) {
  FakeConsoleOutput console;
  EXPECT_EQ(FilePrint(0, "12.5", true), 0);
  EXPECT_EQ(console.writes, 1u);
  EXPECT_EQ(console.Take(), "12.5\r\n");
  EXPECT_EQ(FilePrint(0, "", true), 0);
  EXPECT_EQ(FilePrint(0, "no end", false), 0);
  EXPECT_EQ(console.Take(), "\r\nno end");
  console.fail = true;
  EXPECT_EQ(FilePrint(0, "lost", true), 3);
  EXPECT_EQ(OpenDiskFile(Path("x"), FileMode::Append, 0), 1);
  EXPECT_EQ(FileClose(0), 1);
}

// Exit processing closes everything from another thread while the main thread
// is still writing: each record is either wholly in the log or not at all.
TEST_F(FileTableTest, CloseAllFromAnotherThreadNeverTearsARecord) {
  const std::string record = std::string(100, 'x') + "\r\n";
  ASSERT_EQ(OpenDiskFile(Path("log.txt"), FileMode::Append, 3), 0);
  std::atomic<int> written{0};
  std::thread writer([&] {
    while (FilePrint(3, record, false) == 0) {
      FileStream(3).Flush();
      ++written;
    }
  });
  while (written < 200) std::this_thread::yield();
  CloseAllFiles();
  writer.join();
  const std::string log = Read("log.txt");
  ASSERT_EQ(log.size() % record.size(), 0u);
  EXPECT_GE(log.size() / record.size(), 200u);
  EXPECT_EQ(log.find_first_not_of("x\r\n"), std::string::npos);
}

// With the file layer's exit hooks registered, as each program does at
// start, whatever is still buffered reaches the log when the process ends
// another way.
TEST_F(FileTableTest, ExitProcessingWritesOutBufferedRecords) {
  const std::string log = Path("log.txt");
  EXPECT_EXIT(
      {
        RegisterFileExitHooks();
        OpenDiskFile(log, FileMode::Append, 3);
        FilePrint(3, "last record", true);
        EndProcess(61);
      },
      ::testing::ExitedWithCode(61), "");
  EXPECT_EQ(Read("log.txt"), "last record\r\n");
}

}  // namespace

namespace {

// The file table over the in-memory disk: whatever the disk does to a
// record, the file afterwards ends where a whole record ends.
class DiskFaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CloseAllFiles();
    disk.Put("log.txt", kEarlier);
    ASSERT_EQ(OpenDiskFile("log.txt", FileMode::Append, 3), 0);
  }
  void TearDown() override { CloseAllFiles(); }

  // A record as the receiver writes it: one print, then a flush. Returns the
  // first error number, as the receiver reports it.
  static int32_t Record(const std::string& text) {
    int32_t printed = FilePrint(3, text, false);
    int32_t flushed = FileStream(3).Flush();
    return printed != 0 ? printed : flushed;
  }

  const std::string kEarlier = "earlier record\r\n";
  FakeDisk disk;
};

TEST_F(DiskFaultTest, AFailedRecordLeavesNothingOfItself) {
  const std::string shortRecord = "2013-10-08\t14:03:22\t21.5\r\n";
  const std::string longRecord = std::string(3 * kDiskBufferSize, 'x') + "\r\n";
  struct Case {
    const char* what;
    std::string record;
    std::function<void(FakeDisk&)> fault;
  } cases[] = {
      {"write fails at once", shortRecord,
       [](FakeDisk& d) { d.FailNth(FakeDisk::Op::Write, 1, ENOSPC); }},
      {"write takes a part, then fails", shortRecord,
       [](FakeDisk& d) { d.FailNth(FakeDisk::Op::Write, 1, EFBIG, 7); }},
      {"short write, then the rest fails", shortRecord,
       [](FakeDisk& d) {
         d.ShortWrite(1, 5);
         d.FailNth(FakeDisk::Op::Write, 2, EIO, 3);
       }},
      {"flush fails after the write", shortRecord,
       [](FakeDisk& d) { d.FailNth(FakeDisk::Op::Flush, 1, EIO); }},
      {"disk full", shortRecord,
       [this](FakeDisk& d) { d.SetCapacity(kEarlier.size() + 10); }},
      {"file-size limit", shortRecord,
       [this](FakeDisk& d) { d.SetFileSizeLimit(kEarlier.size() + 10); }},
      {"long record, its second write fails", longRecord,
       [](FakeDisk& d) {
         d.ShortWrite(1, kDiskBufferSize + 100);
         d.FailNth(FakeDisk::Op::Write, 2, ENOSPC, 100);
       }},
      {"long record on a full disk", longRecord,
       [this](FakeDisk& d) { d.SetCapacity(kEarlier.size() + kDiskBufferSize + 5); }},
  };
  for (const Case& c : cases) {
    CloseAllFiles();
    disk.Put("log.txt", kEarlier);
    disk.SetCapacity(SIZE_MAX);
    disk.SetFileSizeLimit(SIZE_MAX);
    ASSERT_EQ(OpenDiskFile("log.txt", FileMode::Append, 3), 0);
    c.fault(disk);
    EXPECT_EQ(Record(c.record), 3) << c.what;
    // Compared by size first: a long record would fill the screen.
    EXPECT_EQ(disk.Content("log.txt").size(), kEarlier.size()) << c.what;
    EXPECT_EQ(disk.Content("log.txt").substr(0, 100), kEarlier) << c.what;
    EXPECT_FALSE(FileCutBackFailed(3)) << c.what;
    // The entry stays open, and once the disk takes bytes again the next
    // record follows the earlier ones directly.
    disk.SetCapacity(SIZE_MAX);
    disk.SetFileSizeLimit(SIZE_MAX);
    EXPECT_EQ(Record("next\r\n"), 0) << c.what;
    EXPECT_EQ(FileClose(3), 0) << c.what;
    EXPECT_EQ(disk.Content("log.txt"), kEarlier + "next\r\n") << c.what;
  }
}

TEST_F(DiskFaultTest, AShortWriteIsFinishedNotFailed) {
  disk.ShortWrite(1, 3);
  disk.ShortWrite(2, 1);
  EXPECT_EQ(Record("21.5\r\n"), 0);
  EXPECT_EQ(disk.Content("log.txt"), kEarlier + "21.5\r\n");
  EXPECT_EQ(disk.Calls(FakeDisk::Op::Write), 3u);
}

TEST_F(DiskFaultTest, ACutBackThatFailsIsReported) {
  for (FakeDisk::Op cut : {FakeDisk::Op::Truncate, FakeDisk::Op::Size}) {
    disk.FailNth(FakeDisk::Op::Write, 1, ENOSPC, 4);
    disk.FailNth(cut, 1, EIO);
    EXPECT_EQ(Record("21.5\r\n"), 3);
    EXPECT_TRUE(FileCutBackFailed(3));
    EXPECT_EQ(disk.Content("log.txt"), kEarlier + "21.5");
    // A failure after it, with nothing of its own left behind, keeps the
    // report: the file still ends in the cut record.
    disk.FailNth(FakeDisk::Op::Write, 1, ENOSPC);
    EXPECT_EQ(Record("x\r\n"), 3);
    EXPECT_TRUE(FileCutBackFailed(3));
    // Only a record that goes out whole clears it.
    disk.Put("log.txt", kEarlier);
    EXPECT_EQ(Record("y\r\n"), 0);
    EXPECT_FALSE(FileCutBackFailed(3));
    disk.Put("log.txt", kEarlier);
  }
  EXPECT_FALSE(FileCutBackFailed(4));
}

// A long record that goes to the disk directly, fails part-way and cannot be
// cut back; the receiver's flush after it then fails too. The report of the
// cut record must survive that flush.
TEST_F(DiskFaultTest, AFailedFlushAfterAFailedPrintKeepsTheCutRecordReported) {
  const std::string longRecord = std::string(3 * kDiskBufferSize, 'x') + "\r\n";
  disk.FailNth(FakeDisk::Op::Write, 1, ENOSPC, 50);
  disk.FailNth(FakeDisk::Op::Truncate, 1, EIO);
  disk.FailNth(FakeDisk::Op::Flush, 1, EIO);
  EXPECT_EQ(FilePrint(3, longRecord, false), 3);
  EXPECT_EQ(FileStream(3).Flush(), 3);
  EXPECT_TRUE(FileCutBackFailed(3));
  EXPECT_EQ(disk.Content("log.txt"), kEarlier + std::string(50, 'x'));
}

TEST_F(DiskFaultTest, RecordsReachTheDiskOneWriteEach) {
  // The 8192-byte buffer: nothing reaches the disk before the flush, and a
  // flush is one write however many prints it holds.
  EXPECT_EQ(FilePrint(3, "a", false), 0);
  EXPECT_EQ(FilePrint(3, "b", true), 0);
  EXPECT_EQ(disk.Calls(FakeDisk::Op::Write), 0u);
  EXPECT_EQ(FileStream(3).Flush(), 0);
  EXPECT_EQ(disk.Calls(FakeDisk::Op::Write), 1u);
  EXPECT_EQ(disk.Content("log.txt"), kEarlier + "ab\r\n");
  EXPECT_EQ(FileStream(3).Flush(), 0);
  EXPECT_EQ(disk.Calls(FakeDisk::Op::Write), 1u) << "an empty buffer writes nothing";
  // Buffered bytes are written out by the close.
  EXPECT_EQ(FilePrint(3, "c", false), 0);
  EXPECT_EQ(FileClose(3), 0);
  EXPECT_EQ(disk.Content("log.txt"), kEarlier + "ab\r\nc");
  EXPECT_EQ(disk.OpenHandles(), 0u);
}

TEST_F(DiskFaultTest, AFailedCloseIsReportedAndTheSecondFreesTheNumber) {
  EXPECT_EQ(FilePrint(3, "last", false), 0);
  disk.FailNth(FakeDisk::Op::Close, 1, EIO);
  EXPECT_EQ(FileClose(3), 3);
  EXPECT_TRUE(FileIsOpen(3));
  EXPECT_EQ(disk.OpenHandles(), 0u) << "the file is released all the same";
  EXPECT_EQ(FilePrint(3, "more", false), 3);
  EXPECT_EQ(FileClose(3), 0);
  EXPECT_FALSE(FileIsOpen(3));
  EXPECT_EQ(disk.Content("log.txt"), kEarlier + "last");
}

TEST_F(DiskFaultTest, AFailedReadIsReportedNotTakenAsTheEnd) {
  disk.Put("in.ini", "a=1\nb=2\n");
  disk.FailNth(FakeDisk::Op::Read, 1, EIO);
  ASSERT_EQ(OpenDiskFile("in.ini", FileMode::Input, 1), 0);
  EXPECT_EQ(FileAtEnd(1), 0);
  std::string line = "stale";
  EXPECT_EQ(FileLineInput(1, line), 3);
  EXPECT_EQ(line, "");
  EXPECT_EQ(FileClose(1), 0);
}

TEST_F(FileTableTest, ANameWithANulByteIsRefused) {
  Write("a.txt", "kept");
  const std::string name = Path("a.txt") + std::string(1, '\0') + "/b/c.txt";
  for (FileMode mode : {FileMode::Append, FileMode::Input}) {
    SetErrorNumber(0);
    EXPECT_EQ(OpenDiskFile(name, mode, 3), 2);
    EXPECT_EQ(ErrorNumber(), 2);
    EXPECT_FALSE(FileIsOpen(3));
  }
  EXPECT_EQ(Read("a.txt"), "kept");
}

}  // namespace

namespace {

using SystemDiskTest = TempFolderTest;

// The platform's own disk does what the file table's cut-back relies on:
// a cut file is appended to at its new end.
TEST_F(SystemDiskTest, AppendsCutsAndReadsBack) {
  const std::string name = NativePath(Path("cut.txt"));
  std::unique_ptr<DiskHandle> file;
  ASSERT_EQ(SystemDisk()->Open(name, DiskMode::Append, &file), 0);
  size_t written = 0;
  EXPECT_EQ(file->Write("record\r\npart", 12, &written), 0);
  EXPECT_EQ(written, 12u);
  EXPECT_EQ(file->Flush(), 0);
  int64_t size = 0;
  EXPECT_EQ(file->Size(&size), 0);
  EXPECT_EQ(size, 12);
  EXPECT_EQ(file->Truncate(8), 0);
  EXPECT_EQ(file->Write("next\r\n", 6, &written), 0);
  EXPECT_EQ(file->Close(), 0);
  EXPECT_NE(file->Write("x", 1, &written), 0) << "a closed handle refuses";
  EXPECT_EQ(Read("cut.txt"), "record\r\nnext\r\n");

  ASSERT_EQ(SystemDisk()->Open(name, DiskMode::Read, &file), 0);
  char buffer[64];
  size_t got = 0;
  EXPECT_EQ(file->Read(buffer, sizeof buffer, &got), 0);
  EXPECT_EQ(std::string(buffer, got), "record\r\nnext\r\n");
  EXPECT_EQ(file->Read(buffer, sizeof buffer, &got), 0);
  EXPECT_EQ(got, 0u);
  std::unique_ptr<DiskHandle> missing;
  EXPECT_NE(SystemDisk()->Open(NativePath(Path("none.txt")), DiskMode::Read, &missing), 0);
  EXPECT_NE(SystemDisk()->Open(NativePath(folder_.string()), DiskMode::Read, &missing), 0);
}

}  // namespace
