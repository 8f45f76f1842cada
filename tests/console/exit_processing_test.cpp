// Exit processing ends the process, so each case runs in a death-test child
// and is judged by its exit status and its standard error bytes. The hooks
// write markers to standard error to show that they ran and in which order.

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "console/error.h"
#include "console/runtime.h"
#include "console/runtime_platform.h"

namespace {

using ::testing::ExitedWithCode;

void Mark(const char* text) { WriteStandardError(text, std::char_traits<char>::length(text)); }
void RestoreMarker() { Mark("restore>"); }
void CloseMarker() { Mark("close>"); }

class ExitProcessingTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(ExitProcessingTest, StepsRunInOrderThenTheStatusEndsTheProcess) {
  EXPECT_EXIT(
      {
        SetConsoleRestoreHook(RestoreMarker);
        SetCloseAllFilesHook(CloseMarker);
        SetExitMessage("message");
        EndProcess(37);
      },
      ExitedWithCode(37), "^restore>close>message$");
}

TEST_F(ExitProcessingTest, NormalEndWritesNothing) {
  EXPECT_EXIT(EndProcess(0), ExitedWithCode(0), "^$");
  EXPECT_EXIT(
      {
        SetCloseAllFilesHook(CloseMarker);
        EndProcess(2);
      },
      ExitedWithCode(2), "^close>$");
}

TEST_F(ExitProcessingTest, AbortReportNamesTheCurrentProcedure) {
  EXPECT_EXIT(
      {
        SetErrorModule("zendrel");
        SetErrorProcedure("");
        ErrorScope scope("zendrel_Functions", "COMMUNICATIONS");
        AbortReport(13);
      },
      ExitedWithCode(13),
      "Aborting due to runtime error 13 .\"termination request\" signal. in "
      "zendrel_Functions::COMMUNICATIONS..");
}

// A second caller (the signal thread, say) arriving while the first one is
// closing files must neither run the steps again nor get its report out.
TEST_F(ExitProcessingTest, SecondCallerParksWhileTheFirstEnds) {
  EXPECT_EXIT(
      {
        SetCloseAllFilesHook([] {
          std::thread([] { AbortReport(9); }).detach();
          while (ParkedThreadCount() == 0) std::this_thread::yield();
          Mark("close>");
        });
        EndProcess(5);
      },
      ExitedWithCode(5), "^close>$");
}

// The close hook takes a lock that the main thread holds while it calls into
// the run-time services; exit processing must not hold a lock of its own
// across the hook, or the two threads wait for each other.
TEST_F(ExitProcessingTest, CloseHookWaitingForTheMainThreadDoesNotDeadlock) {
  EXPECT_EXIT(
      {
        static std::mutex* table_lock = new std::mutex;
        static std::atomic<bool> in_hook{false};
        SetCloseAllFilesHook([] {
          in_hook.store(true);
          std::lock_guard<std::mutex> lock(*table_lock);
          Mark("close>");
        });
        table_lock->lock();
        std::thread ending([] { EndProcess(7); });
        // The ending thread has taken its message and waits for our lock.
        while (!in_hook.load()) std::this_thread::yield();
        SetExitMessage("too late");
        SetErrorNumber(3);
        table_lock->unlock();
        ending.join();
      },
      ExitedWithCode(7), "^close>$");
}

// A fault inside exit processing (a hook that crashes) lands in the abort
// report on the thread that is already ending: it must end, not wait.
TEST_F(ExitProcessingTest, AbortReportFromInsideExitProcessingEnds) {
  EXPECT_EXIT(
      {
        SetCloseAllFilesHook([] { AbortReport(12); });
        EndProcess(0);
      },
      ExitedWithCode(12), "Aborting due to runtime error 12 ");
}

}  // namespace
