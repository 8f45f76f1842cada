// Exit processing ends the process, so each case runs in a death-test child
// and is judged by its exit status and its standard error bytes. The hooks
// write markers to standard error to show that they ran and in which order.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "console/error.h"
#include "console/runtime.h"
#include "console/runtime_platform.h"

namespace {

using ::testing::ExitedWithCode;

void Mark(const char* text) { WriteStandardError(text, std::char_traits<char>::length(text)); }
void RestoreMarker() { Mark("restore>"); }
void CloseMarker() { Mark("close>"); }
void DrainMarker(unsigned, unsigned) { Mark("drain>"); }

// Ends the child when a case hangs (a thread parked that should have
// ended the process), so that the case fails at once with its own status.
void StartWatchdog() {
  std::thread([] {
    std::this_thread::sleep_for(std::chrono::seconds(10));
    Mark("hung>");
    std::_Exit(99);
  }).detach();
}

class ExitProcessingTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(ExitProcessingTest, StepsRunInOrderThenTheStatusEndsTheProcess) {
  EXPECT_EXIT(
      {
        SetConsoleRestoreHook(RestoreMarker);
        SetCloseAllFilesHook(CloseMarker);
        SetConsoleDrainHook(DrainMarker);
        SetExitMessage("message");
        EndProcess(37);
      },
      ExitedWithCode(37), "^restore>close>drain>message$");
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
        SetCloseAllFilesHook(CloseMarker);
        SetConsoleDrainHook(DrainMarker);
        ErrorScope scope("zendrel_Functions", "COMMUNICATIONS");
        AbortReport(13);
      },
      ExitedWithCode(13),
      "^close>drain>\nAborting due to runtime error 13 .\"termination request\" signal. in "
      "zendrel_Functions::COMMUNICATIONS..\n\n$");
}

void DrainLimitsMarker(unsigned stall_ms, unsigned total_ms) {
  const std::string text = "drain " + std::to_string(stall_ms) + "/" +
                           (total_ms == ~0u ? std::string("unlimited") : std::to_string(total_ms)) + ">";
  Mark(text.c_str());
}

// A normal end writes out the console for as long as it takes bytes; an end
// that the system allows a few seconds (a closing console) stops after two
// whatever the console does; an abort report waits only briefly.
TEST_F(ExitProcessingTest, EachEndWaitsForTheConsoleAsLongAsItMay) {
  EXPECT_EXIT(
      {
        SetConsoleDrainHook(DrainLimitsMarker);
        EndProcess(3);
      },
      ExitedWithCode(3), "^drain 1000/unlimited>$");
  EXPECT_EXIT(
      {
        SetConsoleDrainHook(DrainLimitsMarker);
        EndProcessWithinDeadline(129);
      },
      ExitedWithCode(129), "^drain 1000/2000>$");
  EXPECT_EXIT(
      {
        SetConsoleDrainHook(DrainLimitsMarker);
        AbortReport(13);
      },
      ExitedWithCode(13), "^drain 50/50>\r?\nAborting due to runtime error 13 ");
}

// An end that arrives while a normal end writes out the console hurries it
// by what it allows the console itself: a closing console 2 s, a signal a
// moment. The first end's status stays.
void MarkHurryOf(void (*second_end)()) {
  std::thread(second_end).detach();
  while (ParkedThreadCount() == 0) std::this_thread::yield();
  Mark(("hurry " + std::to_string(HurriedEndLimitMs()) + ">").c_str());
}

TEST_F(ExitProcessingTest, ASecondEndHurriesTheFirstByWhatItAllows) {
  EXPECT_EXIT(
      {
        SetConsoleDrainHook([](unsigned, unsigned) {
          Mark(ExitHurried() ? "hurried>" : "unhurried>");
          MarkHurryOf([] { EndProcessWithinDeadline(129); });
        });
        EndProcess(51);
      },
      ExitedWithCode(51), "^unhurried>hurry 2000>$");
  EXPECT_EXIT(
      {
        SetConsoleDrainHook([](unsigned, unsigned) { MarkHurryOf([] { AbortReport(13); }); });
        EndProcess(51);
      },
      ExitedWithCode(51), "^hurry 50>$");
}

// A console write that could not be broken off may share standard error's
// stream: the drain hook says so, and the report is dropped, not written
// amid console bytes.
TEST_F(ExitProcessingTest, AReportThatWouldShareAnUnstoppedConsoleIsDropped) {
  EXPECT_EXIT(
      {
        SetConsoleDrainHook([](unsigned, unsigned) {
          Mark("drain>");
          KeepStandardErrorQuiet();
        });
        AbortReport(13);
      },
      ExitedWithCode(13), "^drain>$");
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
        StartWatchdog();
        SetCloseAllFilesHook([] { AbortReport(12); });
        EndProcess(0);
      },
      ExitedWithCode(12), "Aborting due to runtime error 12 ");
}

// Whichever step fails, and however: an abort report, a second end asked
// for from inside the step, or a real fault signal. The thread running the
// steps is the only one that can end the process, so it must never park.
enum class Step { kRestore, kClose, kDrain };
enum class Failure { kAbortReport, kEndProcess, kFaultSignal };
Step g_failing_step;
Failure g_failure;

void FailHere(Step step) {
  if (step != g_failing_step) return;
  switch (g_failure) {
    case Failure::kAbortReport: AbortReport(11);
    case Failure::kEndProcess: EndProcess(61);
    case Failure::kFaultSignal: std::raise(SIGSEGV);
  }
}

TEST_F(ExitProcessingTest, AFailureInsideAnyExitStepEndsTheProcess) {
  const struct {
    Step step;
    Failure failure;
    int status;
    const char* stderr_pattern;
  } cases[] = {
      {Step::kRestore, Failure::kAbortReport, 11, "^\nAborting due to runtime error 11 "},
      {Step::kClose, Failure::kAbortReport, 11, "^restore>\nAborting due to runtime error 11 "},
      {Step::kDrain, Failure::kAbortReport, 11, "^restore>close>\nAborting due to runtime error 11 "},
      {Step::kRestore, Failure::kEndProcess, 61, "^$"},
      {Step::kClose, Failure::kEndProcess, 61, "^restore>$"},
      {Step::kDrain, Failure::kEndProcess, 61, "^restore>close>$"},
      {Step::kClose, Failure::kFaultSignal, 12, "^restore>\nAborting due to runtime error 12 "},
      {Step::kDrain, Failure::kFaultSignal, 12, "^restore>close>\nAborting due to runtime error 12 "},
  };
  for (const auto& c : cases) {
    g_failing_step = c.step;
    g_failure = c.failure;
    EXPECT_EXIT(
        {
          StartWatchdog();
          StartRuntimeServices();
          // A fault handler may put the terminal back once more (POSIX
          // does); only the first run is marked.
          SetConsoleRestoreHook([] {
            FailHere(Step::kRestore);
            static bool marked = false;
            if (!marked) Mark("restore>");
            marked = true;
          });
          SetCloseAllFilesHook([] {
            FailHere(Step::kClose);
            Mark("close>");
          });
          SetConsoleDrainHook([](unsigned, unsigned) {
            FailHere(Step::kDrain);
            Mark("drain>");
          });
          EndProcess(37);
        },
        ExitedWithCode(c.status), c.stderr_pattern)
        << "step " << static_cast<int>(c.step) << ", failure " << static_cast<int>(c.failure);
  }
}

}  // namespace
