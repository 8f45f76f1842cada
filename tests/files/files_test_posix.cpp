// Disk files and console output on POSIX: backslash names, what counts as a
// file, a full disk, a non-blocking standard output.

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "console/write_all.h"
#include "files/console_writer.h"
#include "files/file_lookup.h"
#include "files/file_table.h"
#include "temp_folder.h"

namespace {

using PosixFilesTest = TempFolderTest;

TEST_F(PosixFilesTest, BackslashNamesWorkAsInWindowsIniFiles) {
  std::filesystem::create_directory(folder_ / "logs");
  const std::string windowsStyle = folder_.string() + "\\logs\\run0000.txt";
  EXPECT_EQ(NativePath(windowsStyle), Path("logs/run0000.txt"));
  ASSERT_EQ(OpenDiskFile(windowsStyle, FileMode::Append, 3), 0);
  FilePrint(3, "r", true);
  EXPECT_EQ(FileClose(3), 0);
  EXPECT_EQ(Read("logs/run0000.txt"), "r\r\n");
  EXPECT_TRUE(FileExists(windowsStyle));
}

TEST_F(PosixFilesTest, OnlyRegularFilesAndLinksToThemExist) {
  Write("plain.ini", "x");
  std::filesystem::create_symlink(Path("plain.ini"), Path("link.ini"));
  std::filesystem::create_symlink(Path("gone.ini"), Path("dangling.ini"));
  std::filesystem::create_directory(folder_ / "dir.ini");
  std::filesystem::create_directory_symlink(Path("dir.ini"), Path("dirlink.ini"));
  ASSERT_EQ(mkfifo(Path("fifo.ini").c_str(), 0600), 0);
  chmod(Path("plain.ini").c_str(), 0);  // no right to read: still a file
  const std::pair<std::string, bool> cases[] = {
      {Path("plain.ini"), true},     {Path("link.ini"), true},
      {Path("dangling.ini"), false}, {Path("dir.ini"), false},
      {Path("dirlink.ini"), false},  {Path("fifo.ini"), false},
      {"/dev/null", false},
  };
  for (const auto& c : cases) EXPECT_EQ(FileExists(c.first), c.second) << c.first;
}

TEST_F(PosixFilesTest, FullDiskIsReportedByTheFlush) {
  ASSERT_EQ(OpenDiskFile("/dev/full", FileMode::Append, 3), 0);
  EXPECT_EQ(FilePrint(3, "12.5", false), 0);  // still in the buffer
  EXPECT_EQ(FileStream(3).Flush(), 3);
  EXPECT_EQ(FileClose(3), 0);
}

// Standard error that nobody reads: the bounded write gives up at its limit
// with what fitted written, and one that has room writes everything.
TEST_F(PosixFilesTest, ABoundedWriteGivesUpOnAPipeThatNobodyReads) {
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  const std::string report = "\nAborting due to runtime error 9\n\n";
  EXPECT_TRUE(WriteAllWithin(pipe_ends[1], report.data(), report.size(), 1000));
  char got[64] = {};
  ASSERT_EQ(read(pipe_ends[0], got, sizeof got), static_cast<ssize_t>(report.size()));
  EXPECT_EQ(std::string(got, report.size()), report);

  fcntl(pipe_ends[1], F_SETFL, fcntl(pipe_ends[1], F_GETFL) | O_NONBLOCK);
  const std::string block(4096, 'x');
  while (write(pipe_ends[1], block.data(), block.size()) > 0) {
  }
  fcntl(pipe_ends[1], F_SETFL, fcntl(pipe_ends[1], F_GETFL) & ~O_NONBLOCK);
  EXPECT_FALSE(WriteAllWithin(pipe_ends[1], report.data(), report.size(), 50));
  close(pipe_ends[0]);
  close(pipe_ends[1]);
}

// A log that is a FIFO: with no reader the open fails at once instead of
// waiting for one; with a reader every record arrives, and a write that
// fills the FIFO waits for the reader instead of failing.
TEST_F(PosixFilesTest, AFifoLogOpensOnlyWithAReaderAndThenWaitsForIt) {
  ASSERT_EQ(mkfifo(Path("run.log").c_str(), 0600), 0);
  EXPECT_EQ(OpenDiskFile(Path("run.log"), FileMode::Append, 3), 2);
  EXPECT_FALSE(FileIsOpen(3));

  const int reader = open(Path("run.log").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ASSERT_EQ(OpenDiskFile(Path("run.log"), FileMode::Append, 3), 0);
  const int capacity = fcntl(reader, F_GETPIPE_SZ);
  ASSERT_GT(capacity, 0);
  const std::string record(static_cast<size_t>(capacity) * 2, 'r');
  std::string got;
  std::thread drain([&] {
    char chunk[4096];
    while (got.size() < record.size() + 2) {
      pollfd in{reader, POLLIN, 0};
      if (poll(&in, 1, 10000) <= 0) break;
      const ssize_t n = read(reader, chunk, sizeof chunk);
      if (n <= 0) break;
      got.append(chunk, static_cast<size_t>(n));
    }
  });
  EXPECT_EQ(FilePrint(3, record, true), 0);
  EXPECT_EQ(FileStream(3).Flush(), 0);
  drain.join();
  EXPECT_EQ(FileClose(3), 0);
  close(reader);
  EXPECT_TRUE(got == record + "\r\n") << got.size();
}

// Standard output inherited in non-blocking mode (a parent's pipe): a full
// pipe makes the console writer wait, it does not lose the rest of the line;
// and the caller's print returns at once all the same.
TEST_F(PosixFilesTest, NonBlockingStandardOutputStillTakesTheWholeLine) {
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  fcntl(pipe_ends[1], F_SETFL, fcntl(pipe_ends[1], F_GETFL) | O_NONBLOCK);
  const int capacity = fcntl(pipe_ends[1], F_GETPIPE_SZ);
  ASSERT_GT(capacity, 0);
  std::fflush(stdout);
  const int saved = dup(STDOUT_FILENO);
  dup2(pipe_ends[1], STDOUT_FILENO);
  close(pipe_ends[1]);

  const std::string text(1 << 19, 'r');  // far more than a pipe holds
  EXPECT_EQ(FilePrint(0, text, true), 0);
  // The writer has met the full pipe before anything is read.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  int held = 0;
  while (ioctl(pipe_ends[0], FIONREAD, &held) == 0 && held < capacity &&
         std::chrono::steady_clock::now() < give_up) {
    std::this_thread::yield();
  }
  EXPECT_EQ(held, capacity);
  std::string got;
  char chunk[65536];
  while (got.size() < text.size() + 2) {
    const ssize_t n = read(pipe_ends[0], chunk, sizeof chunk);
    if (n <= 0) break;
    got.append(chunk, static_cast<size_t>(n));
  }
  EXPECT_TRUE(StandardOutputWriter()->Drain(5000, 5000));
  dup2(saved, STDOUT_FILENO);
  close(saved);
  close(pipe_ends[0]);
  EXPECT_EQ(got.size(), text.size() + 2);
  EXPECT_TRUE(got == text + "\r\n");
}

}  // namespace
