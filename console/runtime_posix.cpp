// Signals on POSIX.
//
// The asynchronous signals (SIGINT, SIGTERM, SIGHUP) are blocked in the main
// thread before any other thread exists, so every thread inherits the mask,
// and one thread takes them with sigwait. Exit processing then runs as
// ordinary code on that thread: it may take locks (the file table's) and use
// stdio, and the main thread finishes the record it is writing meanwhile.
//
// The fault signals (SIGSEGV, SIGFPE, SIGILL, SIGABRT) arrive on the faulting
// thread, which may hold any lock, so their handler uses only async-signal-
// safe calls: it formats the report into its own buffer, restores the console
// through the (async-signal-safe) restore hook, writes the report to fd 2 and
// calls _exit. It does not flush or close files: stdio is not async-signal-
// safe, and the receiver flushes every record as it writes it, so nothing
// written before the fault is lost.

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "console/error.h"
#include "console/runtime.h"
#include "console/runtime_platform.h"

namespace {

pthread_t g_signal_thread;
volatile sig_atomic_t g_signal_thread_running = 0;

// Lets the SIGSEGV handler run when the main thread has overflowed its stack.
alignas(16) char g_alternate_stack[64 * 1024];

sigset_t AsynchronousSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

void WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t written = write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
}

[[noreturn]] void ReportFaultAndExit(int signal_number) {
  ClaimProcessEnd();  // later callers of exit processing park
  const int32_t n = SignalErrorNumber(signal_number);
  char report[1024];
  const size_t size = FormatAbortReport(n, ErrorModule(), ErrorProcedure(), report);
  RunConsoleRestoreHook();
  WriteAll(2, report, size);
  _exit(n);
}

void OnFaultSignal(int signal_number) { ReportFaultAndExit(signal_number); }

// Runs only on a thread that does not block the asynchronous signals (one
// started before the runtime services): hands the signal to the signal
// thread, which has it blocked and is waiting for it.
void OnAsynchronousSignal(int signal_number) {
  if (g_signal_thread_running) {
    pthread_kill(g_signal_thread, signal_number);
    return;
  }
  ReportFaultAndExit(signal_number);
}

void* SignalThreadMain(void*) {
  const sigset_t set = AsynchronousSignals();
  for (;;) {
    int signal_number = 0;
    if (sigwait(&set, &signal_number) != 0) continue;
    if (ProcessEnding()) WaitForProcessEnd();
    if (signal_number == SIGHUP) {
      RunHangupHook();
      EndProcess(129);
    }
    AbortReport(SignalErrorNumber(signal_number));
  }
}

void Install(int signal_number, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  sigaction(signal_number, &action, nullptr);
}

}  // namespace

void StartPlatformSignals() {
  const sigset_t set = AsynchronousSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  if (pthread_create(&g_signal_thread, nullptr, SignalThreadMain, nullptr) == 0) {
    pthread_detach(g_signal_thread);
    g_signal_thread_running = 1;
  } else {
    // No thread to take them: let the handlers below see them instead.
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  }

  stack_t stack{};
  stack.ss_sp = g_alternate_stack;
  stack.ss_size = sizeof g_alternate_stack;
  const bool alternate = sigaltstack(&stack, nullptr) == 0;

  // A second fault inside the handler gets the default action.
  const int fault_flags = SA_RESETHAND | (alternate ? SA_ONSTACK : 0);
  Install(SIGABRT, OnFaultSignal, fault_flags);
  Install(SIGFPE, OnFaultSignal, fault_flags);
  Install(SIGILL, OnFaultSignal, fault_flags);
  Install(SIGSEGV, OnFaultSignal, fault_flags);
  Install(SIGTERM, OnAsynchronousSignal, SA_RESTART);
  Install(SIGINT, OnAsynchronousSignal, SA_RESTART);
  // Output to a closed pipe must fail as a write, not kill the process
  // before it has put the terminal back and closed its log.
  Install(SIGPIPE, SIG_IGN, 0);
}

void TerminateProcessNow(int status) {
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(status);
}

void WaitForProcessEnd() {
  for (;;) pause();
}

void WriteStandardError(const char* data, size_t size) { WriteAll(2, data, size); }
