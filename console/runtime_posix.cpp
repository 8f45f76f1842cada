// Signals and the standard descriptors on POSIX.
//
// Start-up first opens /dev/null on any of 0, 1 and 2 that is closed, so that
// no log file or serial port is ever given a standard number (the key reader
// would eat the instrument's bytes from 0, console lines would go to the
// device through 1).
//
// The asynchronous signals (SIGINT, SIGTERM, SIGHUP, and every other signal
// whose default action ends the process) are taken by one thread with
// sigwait, which has them blocked. Exit processing then runs as ordinary code
// on that thread: it may take locks (the file table's) and use stdio, and the
// main thread finishes the record it is writing meanwhile. The program's own
// threads leave them unblocked, so that raise() from one of them takes
// effect: a small handler hands the signal on to the signal thread.
// SIGINT, SIGQUIT and SIGHUP (and the other process-ending ones) that were
// ignored when the program started stay ignored: nohup and a non-interactive
// shell's & leave them so on purpose.
//
// The fault signals (SIGSEGV, SIGFPE, SIGILL, SIGABRT) that another process
// sends with kill fault nothing: their handler hands them to the signal
// thread, which ends the process as for SIGTERM, console lines written out
// first. Those that a fault or abort() raises arrive on the faulting
// thread, which may hold any lock, so their handler uses only async-signal-
// safe calls: it formats the report into its own buffer, restores the console
// through the (async-signal-safe) restore hook, writes the report to fd 2 and
// calls _exit. It does not flush or close files: stdio is not async-signal-
// safe, and the receiver flushes every record as it writes it, so nothing
// written before the fault is lost.
//
// Standard error gets the abort report only as far as it takes it within
// kReportWaitMs: a terminal that is scrolled back and frozen, or a pipe that
// nobody reads, must not keep the process (its job, its terminal) alive.
// The other faults (SIGBUS, SIGSYS, SIGTRAP)
// restore the terminal and then take their default action.

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "console/error.h"
#include "console/exit_status.h"
#include "console/runtime.h"
#include "console/runtime_platform.h"
#include "console/write_all.h"

namespace {

pthread_t g_signal_thread;
volatile sig_atomic_t g_signal_thread_running = 0;
// The asynchronous signals that the signal thread takes; fixed before it
// starts.
sigset_t g_taken;
// Those and the four fault signals: what the signal thread waits for, and
// has blocked. The faults reach it only when sent from outside.
sigset_t g_waited;

// The most the abort report waits for standard error to take it.
constexpr unsigned kReportWaitMs = 50;

const int kReportedFaults[] = {SIGABRT, SIGFPE, SIGILL, SIGSEGV};

// Lets the SIGSEGV handler run when the main thread has overflowed its stack.
alignas(16) char g_alternate_stack[64 * 1024];

// Signals whose default action ends the process and that no fault raises;
// besides SIGINT, SIGTERM and SIGHUP they end the process by that same
// default action once the terminal is back, so callers see the status they
// know (a core dump included).
const int kEndingSignals[] = {
    SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGIO
    SIGIO,
#endif
};

// Faults outside the six of the abort report.
const int kOtherFaults[] = {SIGBUS, SIGSYS, SIGTRAP};

bool IgnoredAtStart(int signal_number) {
  struct sigaction current {};
  return sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

// SIGTERM is always taken (the termination request of the abort report);
// every other asynchronous signal only when the parent did not ignore it.
sigset_t AsynchronousSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  auto take_unless_ignored = [&set](int s) {
    if (!IgnoredAtStart(s)) sigaddset(&set, s);
  };
  take_unless_ignored(SIGINT);
  take_unless_ignored(SIGHUP);
  for (int s : kEndingSignals) take_unless_ignored(s);
#ifdef SIGRTMIN
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) take_unless_ignored(s);
#endif
  return set;
}

// Before anything else is opened: a closed 0, 1 or 2 gets /dev/null.
void OpenClosedStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened < 0 || opened == fd) continue;
    // Only when a lower number was free after all (it cannot be, but a
    // standard number must never end up on something else).
    dup2(opened, fd);
    close(opened);
  }
}

// Takes the signal's default action on the calling thread; the process
// ends with the status that signal gives. Async-signal-safe.
[[noreturn]] void EndByDefaultAction(int signal_number) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal_number);
  raise(signal_number);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  _exit(128 + signal_number);  // not reached: the default action ended us
}

[[noreturn]] void ReportFaultAndExit(int signal_number) {
  ClaimProcessEnd();  // later callers of exit processing park
  const int32_t n = SignalErrorNumber(signal_number);
  char report[1024];
  const size_t size = FormatAbortReport(n, ErrorModule(), ErrorProcedure(), report);
  RunConsoleRestoreHook();
  WriteAllWithin(2, report, size, kReportWaitMs);
  _exit(n);
}

void Install(int signal_number, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  sigaction(signal_number, &action, nullptr);
}

// Flags of the fault handlers: a second fault inside the handler gets the
// default action; the alternate stack when there is one.
int g_fault_flags = SA_RESETHAND;

void OnFaultSignal(int signal_number, siginfo_t* info, void*) {
  // Sent by another process: nothing faulted, the lock-taking end of the
  // signal thread is safe. The handler is put back for the fault that
  // SA_RESETHAND guards against.
  const bool sent = info != nullptr && (info->si_code == SI_USER || info->si_code == SI_QUEUE) &&
                    info->si_pid != getpid();
  if (sent && g_signal_thread_running && !ProcessEnding()) {
    struct sigaction action {};
    action.sa_sigaction = OnFaultSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = g_fault_flags | SA_SIGINFO;
    sigaction(signal_number, &action, nullptr);
    const int saved_errno = errno;
    pthread_kill(g_signal_thread, signal_number);
    errno = saved_errno;
    return;
  }
  ReportFaultAndExit(signal_number);
}

// A fault without an abort report: the terminal goes back, then the default
// action (a core dump) ends the process. Returning re-runs the faulting
// instruction under the default action; a signal sent by kill is raised
// again and taken once the handler returns.
void OnOtherFault(int signal_number) {
  ClaimProcessEnd();
  RunConsoleRestoreHook();
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

// Runs on a program thread, which leaves the asynchronous signals unblocked
// so that raise() works there: hands the signal to the signal thread, which
// has it blocked and is waiting for it.
void OnAsynchronousSignal(int signal_number) {
  if (g_signal_thread_running) {
    const int saved_errno = errno;
    pthread_kill(g_signal_thread, signal_number);
    errno = saved_errno;
    return;
  }
  if (SignalErrorNumber(signal_number) != 0) ReportFaultAndExit(signal_number);
  RunConsoleRestoreHook();
  EndByDefaultAction(signal_number);
}

// Exit processing for a signal that ends the process by its default action:
// terminal back, files closed, the console lines already printed written
// out, then the signal's own end.
[[noreturn]] void EndBySignal(int signal_number) {
  if (!ClaimProcessEnd()) ParkUntilProcessEnd();
  RunConsoleRestoreHook();
  RunCloseAllFilesHook();
  RunConsoleDrainHook(ConsoleDrain::kPrompt);
  EndByDefaultAction(signal_number);
}

void* SignalThreadMain(void*) {
  for (;;) {
    int signal_number = 0;
    if (sigwait(&g_waited, &signal_number) != 0) continue;
    if (ProcessEnding()) ParkUntilProcessEnd();
    if (signal_number == SIGHUP) {
      RunHangupHook();
      EndProcess(kExitHangup);
    }
    if ((signal_number == SIGINT || signal_number == SIGTERM) && RunStopRequestHook()) continue;
    if (SignalErrorNumber(signal_number) != 0) AbortReport(SignalErrorNumber(signal_number));
    EndBySignal(signal_number);
  }
}

void InstallFaultHandler(int signal_number) {
  struct sigaction action {};
  action.sa_sigaction = OnFaultSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = g_fault_flags | SA_SIGINFO;
  sigaction(signal_number, &action, nullptr);
}

}  // namespace

void StartPlatformSignals() {
  OpenClosedStandardDescriptors();

  // Decided before anything is blocked: a blocked signal is never ignored,
  // so the check must see the disposition the parent left.
  g_taken = AsynchronousSignals();
  sigset_t own;
  sigemptyset(&own);
  // The key reader's terminal reads in the background then fail with EIO
  // instead of stopping the whole receiver with SIGTTIN.
  sigaddset(&own, SIGTTIN);
  pthread_sigmask(SIG_BLOCK, &own, nullptr);

  g_waited = g_taken;
  for (int s : kReportedFaults) sigaddset(&g_waited, s);
  sigset_t before;
  pthread_sigmask(SIG_BLOCK, &g_waited, &before);
  if (pthread_create(&g_signal_thread, nullptr, SignalThreadMain, nullptr) == 0) {
    pthread_detach(g_signal_thread);
    g_signal_thread_running = 1;
  }

  stack_t stack{};
  stack.ss_sp = g_alternate_stack;
  stack.ss_size = sizeof g_alternate_stack;
  const bool alternate = sigaltstack(&stack, nullptr) == 0;

  g_fault_flags = SA_RESETHAND | (alternate ? SA_ONSTACK : 0);
  for (int s : kReportedFaults) InstallFaultHandler(s);
  for (int s : kOtherFaults) Install(s, OnOtherFault, g_fault_flags);
  for (int s = 1; s < NSIG; ++s) {
    if (sigismember(&g_taken, s) == 1) Install(s, OnAsynchronousSignal, SA_RESTART);
  }
  // Output to a closed pipe must fail as a write, not kill the process
  // before it has put the terminal back and closed its log.
  Install(SIGPIPE, SIG_IGN, 0);
  // A log that reaches the file-size limit: the write fails with EFBIG and
  // the receiver ends as on a full disk, instead of being killed mid-record.
  Install(SIGXFSZ, SIG_IGN, 0);

  // The program's threads take them again (and hand them on); without a
  // signal thread the handlers above end the process themselves.
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

void TerminateProcessNow(int status) {
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(status);
}

void WaitForProcessEnd() {
  for (;;) pause();
}

void WriteStandardError(const char* data, size_t size) {
  WriteAllWithin(2, data, size, kReportWaitMs);
}
