#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "console/error.h"
#include "console/runtime.h"
#include "tests/fakes/fake_console_output.h"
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

// Opening a file registers CloseAllFiles with exit processing, so whatever is
// still buffered reaches the log when the process ends another way.
TEST_F(FileTableTest, ExitProcessingWritesOutBufferedRecords) {
  const std::string log = Path("log.txt");
  EXPECT_EXIT(
      {
        OpenDiskFile(log, FileMode::Append, 3);
        FilePrint(3, "last record", true);
        EndProcess(61);
      },
      ::testing::ExitedWithCode(61), "");
  EXPECT_EQ(Read("log.txt"), "last record\r\n");
}

}  // namespace
