// The shared half of start and exit processing: the hooks of the layers
// above, the exit message, and the rule that exactly one thread ends the
// process.

#include "console/runtime.h"

#include <atomic>
#include <clocale>
#include <csignal>
#include <cstring>

#include "console/error.h"
#include "console/mutex.h"
#include "console/runtime_platform.h"

namespace {

using Hook = void (*)();

std::atomic<Hook> g_close_all_files_hook{nullptr};
std::atomic<Hook> g_console_restore_hook{nullptr};
std::atomic<Hook> g_hangup_hook{nullptr};
using DrainHook = void (*)(unsigned, unsigned);
std::atomic<DrainHook> g_console_drain_hook{nullptr};
using StopHook = bool (*)();
std::atomic<StopHook> g_stop_request_hook{nullptr};

// Console drain at a normal end: as long as standard output takes bytes, and
// a second more when it takes none (a pager that a user is scrolling back).
constexpr unsigned kDrainStallMs = 1000;
constexpr unsigned kDrainUnlimitedMs = ~0u;
// An end that the system allows about five seconds (a closing console, a
// log-off, a shut-down on Windows) must be over well before the system ends
// the process itself with a status of its own.
constexpr unsigned kDeadlineDrainMs = 2000;
// After a signal the process must be gone within 100 ms of it.
constexpr unsigned kPromptDrainMs = 50;

// Set once by the first thread that ends the process; every later caller of
// exit processing parks instead of running the steps a second time.
std::atomic<bool> g_ending{false};
// True on the thread that runs the exit steps, so that a fault inside a hook
// ends the process instead of parking the only thread that could end it.
thread_local bool t_running_exit_steps = false;
// Threads that arrived at exit processing after another one and wait there.
std::atomic<int> g_parked{0};
// Set by each of them: the most that the end they asked for allows the
// console (the shortest of them); 0 while no end hurries.
std::atomic<unsigned> g_hurry_limit_ms{0};
// Set by the drain hook when a console write could not be broken off and
// standard error may be the same stream: the exit message is then dropped,
// never written amid or before console bytes.
std::atomic<bool> g_standard_error_quiet{false};

constexpr size_t kExitMessageLimit = 1023;

// Guards only the stored message. Never held while a hook runs: the
// close-all-files hook takes the file table's lock, which the main thread may
// hold while it waits for something of ours.
Mutex g_message_mutex;
char g_message[kExitMessageLimit] GUARDED_BY(g_message_mutex);
size_t g_message_size GUARDED_BY(g_message_mutex) = 0;

void StoreMessage(const char* message, size_t size) {
  if (size > kExitMessageLimit) size = kExitMessageLimit;
  MutexLock lock(&g_message_mutex);
  std::memcpy(g_message, message, size);
  g_message_size = size;
}

void RunHook(const std::atomic<Hook>& hook) {
  const Hook h = hook.load();
  if (h != nullptr) h();
}

[[noreturn]] void RunExitSteps(int status, ConsoleDrain drain) {
  char message[kExitMessageLimit];
  size_t size = 0;
  {
    MutexLock lock(&g_message_mutex);
    size = g_message_size;
    std::memcpy(message, g_message, size);
  }
  RunHook(g_console_restore_hook);
  RunHook(g_close_all_files_hook);
  // After the log is closed, so a console that takes nothing cannot delay
  // that; before the report, so that the report comes after the lines.
  RunConsoleDrainHook(drain);
  if (size > 0 && !g_standard_error_quiet.load()) WriteStandardError(message, size);
  TerminateProcessNow(status);
}

// The exit steps of an end without a message of its own.
[[noreturn]] void EndProcessWithDrain(int status, ConsoleDrain drain) {
  if (!ClaimProcessEnd()) {
    if (t_running_exit_steps) TerminateProcessNow(status);
    ParkUntilProcessEnd(drain);
  }
  t_running_exit_steps = true;
  RunExitSteps(status, drain);
}

}  // namespace

void StartRuntimeServices() {
  static std::atomic<bool> started{false};
  if (started.exchange(true)) return;
  std::setlocale(LC_CTYPE, "");
  StartPlatformSignals();
}

void EndProcess(int status) { EndProcessWithDrain(status, ConsoleDrain::kWhileItFlows); }

void EndProcessWithinDeadline(int status) {
  EndProcessWithDrain(status, ConsoleDrain::kWithinDeadline);
}

void EndProcessWithMessage(int status, const char* message, size_t size) {
  if (!ClaimProcessEnd()) {
    if (t_running_exit_steps) {
      WriteStandardError(message, size);
      TerminateProcessNow(status);
    }
    ParkUntilProcessEnd();
  }
  t_running_exit_steps = true;
  StoreMessage(message, size);
  RunExitSteps(status, ConsoleDrain::kPrompt);
}

void SetExitMessage(const std::string& message) { StoreMessage(message.data(), message.size()); }

void SetCloseAllFilesHook(void (*hook)()) { g_close_all_files_hook.store(hook); }
void SetConsoleRestoreHook(void (*hook)()) { g_console_restore_hook.store(hook); }
void SetHangupHook(void (*hook)()) { g_hangup_hook.store(hook); }
void SetConsoleDrainHook(void (*hook)(unsigned, unsigned)) { g_console_drain_hook.store(hook); }

void SetStopRequestHook(bool (*hook)()) { g_stop_request_hook.store(hook); }

bool RunStopRequestHook() {
  const StopHook stop = g_stop_request_hook.load();
  return stop != nullptr && stop();
}

void RunConsoleRestoreHook() { RunHook(g_console_restore_hook); }
void RunHangupHook() { RunHook(g_hangup_hook); }
void RunCloseAllFilesHook() { RunHook(g_close_all_files_hook); }

void RunConsoleDrainHook(ConsoleDrain kind) {
  const DrainHook drain = g_console_drain_hook.load();
  if (drain == nullptr) return;
  switch (kind) {
    case ConsoleDrain::kWhileItFlows:
      drain(kDrainStallMs, kDrainUnlimitedMs);
      break;
    case ConsoleDrain::kWithinDeadline:
      drain(kDrainStallMs, kDeadlineDrainMs);
      break;
    case ConsoleDrain::kPrompt:
      drain(kPromptDrainMs, kPromptDrainMs);
      break;
  }
}

void ParkUntilProcessEnd() { ParkUntilProcessEnd(ConsoleDrain::kPrompt); }

void ParkUntilProcessEnd(ConsoleDrain asked) {
  // A second normal end hurries the first one as a signal would.
  const unsigned limit = asked == ConsoleDrain::kWithinDeadline ? kDeadlineDrainMs : kPromptDrainMs;
  unsigned current = g_hurry_limit_ms.load();
  while ((current == 0 || limit < current) && !g_hurry_limit_ms.compare_exchange_weak(current, limit)) {
  }
  g_parked.fetch_add(1);
  WaitForProcessEnd();
}

int ParkedThreadCount() { return g_parked.load(); }

bool ClaimProcessEnd() { return !g_ending.exchange(true); }
bool ProcessEnding() { return g_ending.load(); }
bool ExitProcessingStarted() { return g_ending.load(); }
bool ExitHurried() { return g_hurry_limit_ms.load() != 0; }
unsigned HurriedEndLimitMs() { return g_hurry_limit_ms.load(); }
void KeepStandardErrorQuiet() { g_standard_error_quiet.store(true); }

int32_t SignalErrorNumber(int signal_number) {
  switch (signal_number) {
    case SIGINT: return 9;
    case SIGILL: return 10;
    case SIGFPE: return 11;
    case SIGSEGV: return 12;
    case SIGTERM: return 13;
    case SIGABRT: return 14;
    default: return 0;
  }
}
