// Exit processing closing the table while another thread is still running.
// Each case ends the process, so it runs in a death-test child; markers on
// standard error show what the other thread managed to do.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "console/runtime.h"
#include "files/console_output.h"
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

}  // namespace
