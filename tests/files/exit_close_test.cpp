// Exit processing closing the table while another thread is still running.
// Each case ends the process, so it runs in a death-test child; markers on
// standard error show what the other thread managed to do.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "console/runtime.h"
#include "files/console_output.h"
#include "files/disk.h"
#include "files/file_table.h"
#include "temp_folder.h"

namespace {

using ::testing::ExitedWithCode;

void Mark(const char* text) { WriteStandardError(text, std::char_traits<char>::length(text)); }

// Ends the child when a case hangs, so that a deadlock fails the case
// instead of stalling the whole run.
void StartWatchdog() {
  std::thread([] {
    std::this_thread::sleep_for(std::chrono::seconds(10));
    Mark("hung>");
    std::_Exit(99);
  }).detach();
}

class ExitCloseTest : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
  }
};

// What the main thread of the first case has got to, for the exit hook.
std::mutex g_mutex;
std::condition_variable g_changed;
bool g_closed = false;
bool g_late_call = false;    // about to make its first call after the close
bool g_late_return = false;  // that call came back (it must not)

void Set(bool* flag) {
  std::lock_guard<std::mutex> lock(g_mutex);
  *flag = true;
  g_changed.notify_all();
}

// The main thread, still running when a signal thread has closed every file,
// must not get to write to the closed log, open a new one or report the
// closed files as failures of its own before the process ends.
TEST_F(ExitCloseTest, AfterTheExitCloseNoOtherThreadUsesTheTable) {
  const std::string log = Path("log.txt");
  const std::string late = Path("late.txt");
  EXPECT_EXIT(
      {
        StartWatchdog();
        ASSERT_EQ(OpenDiskFile(log, FileMode::Append, 3), 0);
        FilePrint(3, "record", true);
        SetCloseAllFilesHook([] {
          CloseAllFilesAtExit();
          Set(&g_closed);
          // The process ends once the main thread is on its way into the
          // table; should its call come back, its marks are written first.
          std::unique_lock<std::mutex> lock(g_mutex);
          g_changed.wait(lock, [] { return g_late_call; });
          g_changed.wait_for(lock, std::chrono::milliseconds(300), [] { return g_late_return; });
        });
        std::thread([] { EndProcess(7); }).detach();
        {
          std::unique_lock<std::mutex> lock(g_mutex);
          g_changed.wait(lock, [] { return g_closed; });
        }
        Set(&g_late_call);
        if (FilePrint(3, "late", true) != 0) Mark("refused>");
        if (OpenDiskFile(late, FileMode::Append, 4) == 0) {
          FilePrint(4, "late", true);
          FileStream(4).Flush();
        }
        Mark("went on>");
        Set(&g_late_return);
        for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
      },
      ExitedWithCode(7), "^$");
  EXPECT_EQ(Read("log.txt"), "record\r\n");
  EXPECT_FALSE(std::filesystem::exists(late));
}

// A disk whose every write takes a while, as a busy machine's does: the
// thread writing the log holds the table lock most of the time.
class SlowDisk : public Disk {
 public:
  class Handle : public DiskHandle {
   public:
    int Read(char*, size_t, size_t* got) override {
      *got = 0;
      return 0;
    }
    int ReadAt(int64_t, char*, size_t, size_t* got) override {
      *got = 0;
      return 0;
    }
    int Write(const char*, size_t size, size_t* written) override {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      *written = size;
      return 0;
    }
    int Flush() override { return 0; }
    int Size(int64_t* size) override {
      *size = 0;
      return 0;
    }
    int Identify(FileIdentity*) override { return 0; }
    int Sync() override { return 0; }
    int SharedWithOthers(bool* shared) override {
      *shared = false;
      return 0;
    }
    int Truncate(int64_t) override { return 0; }
    int Close() override { return 0; }
  };
  int Open(const std::string&, DiskMode, std::unique_ptr<DiskHandle>* handle) override {
    *handle = std::make_unique<Handle>();
    return 0;
  }
  int Rename(const std::string&, const std::string&) override { return 0; }
  int Remove(const std::string&) override { return 0; }
};

// A thread that writes and flushes record after record gives the lock back
// only for an instant each time; exit processing still gets it and closes
// the log, rather than giving up and ending the process in the middle of a
// write.
TEST_F(ExitCloseTest, ABusyLogWriterDoesNotKeepTheExitFromClosingTheLog) {
  EXPECT_EXIT(
      {
        StartWatchdog();
        static SlowDisk* disk = new SlowDisk;
        SetDisk(disk);
        ASSERT_EQ(OpenDiskFile("log.txt", FileMode::Append, 3), 0);
        SetCloseAllFilesHook([] {
          CloseAllFilesAtExit();
          if (FileIsOpen(3)) Mark("left open>");
        });
        std::atomic<unsigned> records{0};
        std::thread([&records] {
          for (;;) {
            FilePrint(3, "record", true);
            FileStream(3).Flush();
            ++records;
          }
        }).detach();
        while (records < 5) std::this_thread::yield();
        EndProcess(7);
      },
      ExitedWithCode(7), "^$");
}

// A disk whose first write, once armed, holds on until exit processing is
// known to wait for the table's lock: the writer is inside the table at
// that moment for certain, whatever the number of processors.
class GateDisk : public SlowDisk {
 public:
  class GateHandle : public SlowDisk::Handle {
   public:
    explicit GateHandle(GateDisk* disk) : disk_(disk) {}
    int Write(const char*, size_t size, size_t* written) override {
      if (disk_->armed.exchange(false)) {
        disk_->holding = true;
        while (!ExitWaitsForFileTable()) std::this_thread::yield();
      }
      *written = size;
      return 0;
    }

   private:
    GateDisk* disk_;
  };
  int Open(const std::string&, DiskMode, std::unique_ptr<DiskHandle>* handle) override {
    *handle = std::make_unique<GateHandle>(this);
    return 0;
  }
  std::atomic<bool> armed{false};
  std::atomic<bool> holding{false};
};

// The writer comes out of its write only once exit processing waits for
// the lock, and goes straight back into the table for the next record: it
// must not get in ahead of the exit, which closes the log and ends the
// process with no record written after it asked.
TEST_F(ExitCloseTest, OnceTheExitWaitsForTheTableAWriterStaysOut) {
  EXPECT_EXIT(
      {
        StartWatchdog();
        static GateDisk* disk = new GateDisk;
        SetDisk(disk);
        ASSERT_EQ(OpenDiskFile("log.txt", FileMode::Append, 3), 0);
        SetCloseAllFilesHook([] {
          CloseAllFilesAtExit();
          if (FileIsOpen(3)) Mark("left open>");
        });
        disk->armed = true;
        std::thread([] {
          FilePrint(3, "flushed when the exit waits", true);
          FileStream(3).Flush();
          FilePrint(3, "record", true);
          Mark("written after the exit asked>");
          for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
        }).detach();
        while (!disk->holding) std::this_thread::yield();
        // More writers queue up behind the held flush: each is one more
        // thread that would get in ahead of the exit if it could.
        for (int i = 0; i < 4; ++i) {
          std::thread([] {
            FilePrint(3, "record", true);
            Mark("written after the exit asked>");
            for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
          }).detach();
        }
        EndProcess(7);
      },
      ExitedWithCode(7), "^$");
}

// Standard output that takes nothing (a pipe nobody reads): the thread
// printing to it is stuck in the write.
class StuckConsole : public ConsoleOutput {
 public:
  bool Write(const char*, size_t) override {
    stuck = true;
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  std::atomic<bool> stuck{false};
};

// A console write that never returns must not keep exit processing from
// closing the log and ending the process.
TEST_F(ExitCloseTest, AStuckConsoleWriteDoesNotHoldUpTheExit) {
  const std::string log = Path("log.txt");
  EXPECT_EXIT(
      {
        StartWatchdog();
        RegisterFileExitHooks();
        static StuckConsole* console = new StuckConsole;
        SetConsoleOutput(console);
        ASSERT_EQ(OpenDiskFile(log, FileMode::Append, 3), 0);
        FilePrint(3, "buffered", true);
        std::thread([] { FilePrint(0, "a line", true); }).detach();
        while (!console->stuck) std::this_thread::yield();
        EndProcess(8);
      },
      ExitedWithCode(8), "^$");
  EXPECT_EQ(Read("log.txt"), "buffered\r\n");
}

// A port whose read or write never comes back (a device that holds the
// line), reporting on standard error that it is stuck.
class StuckPort : public OpenFile {
 public:
  FileKind Kind() const override { return FileKind::Serial; }
  int AtEnd() override { return 0; }
  int32_t Get(char*, size_t, size_t* got) override {
    *got = 0;
    Stick();
  }
  int32_t Put(const char*, size_t) override { Stick(); }
  int32_t Close() override {
    Mark("closed under a running call>");
    return 0;
  }
  static std::atomic<bool> stuck;

 private:
  [[noreturn]] static void Stick() {
    stuck = true;
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
  }
};
std::atomic<bool> StuckPort::stuck{false};

// Exit processing ends the process and closes the log while the main thread
// is blocked in the device; the port it is inside is left to the process end.
TEST_F(ExitCloseTest, ABlockedSerialCallDoesNotHoldUpTheExit) {
  for (const bool reading : {true, false}) {
    SCOPED_TRACE(reading ? "read" : "write");
    const std::string log = Path(reading ? "read.txt" : "write.txt");
    EXPECT_EXIT(
        {
          StartWatchdog();
          RegisterFileExitHooks();
          ASSERT_EQ(OpenDiskFile(log, FileMode::Append, 3), 0);
          FilePrint(3, "buffered", true);
          ASSERT_EQ(InstallFileEntry(2, std::make_unique<StuckPort>()), 0);
          std::thread([reading] {
            char byte = 0;
            if (reading) {
              FileGet(2, &byte, 1);
            } else {
              FilePut(2, "x", 1);
            }
          }).detach();
          while (!StuckPort::stuck) std::this_thread::yield();
          EndProcess(8);
        },
        ExitedWithCode(8), "^$");
    EXPECT_EQ(Read(reading ? "read.txt" : "write.txt"), "buffered\r\n");
  }
}

// Once exit processing has begun, a line the main thread prints (its report
// of the port that was just closed) is not shown.
class MarkingConsole : public ConsoleOutput {
 public:
  bool Write(const char*, size_t) override {
    Mark("printed>");
    return true;
  }
};

TEST_F(ExitCloseTest, NothingIsPrintedOnceExitProcessingHasBegun) {
  EXPECT_EXIT(
      {
        StartWatchdog();
        static MarkingConsole* console = new MarkingConsole;
        SetConsoleOutput(console);
        SetCloseAllFilesHook([] {
          Set(&g_closed);
          std::unique_lock<std::mutex> lock(g_mutex);
          g_changed.wait(lock, [] { return g_late_return; });
        });
        std::thread([] { EndProcess(7); }).detach();
        {
          std::unique_lock<std::mutex> lock(g_mutex);
          g_changed.wait(lock, [] { return g_closed; });
        }
        FilePrint(0, "***Fatal Error*** reading com port", true);
        Set(&g_late_return);
        for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
      },
      ExitedWithCode(7), "^$");
}

}  // namespace
