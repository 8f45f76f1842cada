// signal_child LOG ACTION [STATUS]
//
// Registers zendrel_Functions / COMMUNICATIONS, starts the run-time
// services, appends the record "before the end" to LOG as file number 3 and
// flushes it, then:
//   int, term, hup     sends itself SIGINT / SIGTERM / SIGHUP
//   raise-int, raise-term
//                      raise() on the main thread; thread-raise-int and
//                      thread-raise-term the same on a thread of its own
//   segv, fpe, ill     a real null write, integer division by zero, a trap
//   fill               writes records until a write or flush fails, then
//                      ends through exit processing with that error number
//   intoverflow        the integer-overflow exception (SIGFPE on POSIX)
//   overflow           prints one more record without flushing, then
//                      recurses until the stack is exhausted
//   abrt               abort()
//   exit STATUS        ends normally through exit processing
//   unflushed STATUS   prints one more record without flushing, then ends
//   wait               says "ready" and waits for a signal from outside
//   control TYPE       sends itself a console control event (Windows)
//   session            starts the session watch (Windows), says "ready"
//                      and waits
//   busy               says "ready" and writes numbered records in a loop
//   flood-term         prints console lines, more than a pipe holds, and
//                      raises SIGTERM with them still on their way
// The hangup hook appends "hangup hook" to the log before exit processing.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "console/clock.h"
#include "console/console_input.h"
#include "console/error.h"
#include "console/keys.h"
#include "console/runtime.h"
#include "files/file_table.h"
#include "tests/console/signal_child.h"
#include "tests/console/signal_child_faults.h"

namespace {

constexpr int kLog = 3;

void WriteRecord(const std::string& text) {
  FilePrint(kLog, text, true);
  FileStream(kLog).Flush();
}

void OnHangup() { WriteRecord("hangup hook"); }

int Fail(const char* what) {
  std::fprintf(stderr, "signal_child: %s\n", what);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  SetErrorModule("zendrel");
  SetErrorProcedure("");
  StartRuntimeServices();
  RegisterConsoleRestore();
  RegisterFileExitHooks();
  if (argc < 3) return Fail("usage: signal_child LOG ACTION [STATUS]");
  const std::string action = argv[2];
  const int status = argc > 3 ? std::atoi(argv[3]) : 0;

  if (OpenDiskFile(argv[1], FileMode::Append, kLog) != 0) return Fail("cannot open the log");
  SetHangupHook(OnHangup);
  ErrorScope scope("zendrel_Functions", "COMMUNICATIONS");
  WriteRecord("before the end");

  // A signal sent to the process is taken by another thread: wait for it.
  if (action == "int") SendSignalToSelf(SIGINT);
  if (action == "term") SendSignalToSelf(SIGTERM);
  if (action == "hup") SendHangupToSelf();
  if (action == "raise-int") std::raise(SIGINT);
  if (action == "raise-term") std::raise(SIGTERM);
  if (action == "thread-raise-int") std::thread([] { std::raise(SIGINT); }).join();
  if (action == "thread-raise-term") std::thread([] { std::raise(SIGTERM); }).join();
  if (action == "control") SendControlEventToSelf(status);
  if (action == "int" || action == "term" || action == "hup" || action == "control" ||
      action.rfind("raise-") != std::string::npos) {
    for (int i = 0; i < 400; ++i) Pause(25);
  }
  if (action == "poll-after-end") {
    // Console lines that nobody reads keep the end busy for a moment (its
    // drain waits for them); a first key poll in that moment, after the end
    // has put the terminal back, must not switch it to key mode again.
    const std::string line(1000, 'c');
    for (int i = 0; i < 300; ++i) FilePrint(0, line, true);
    SendSignalToSelf(SIGTERM);
    while (!ExitProcessingStarted()) Pause(1);
    Pause(10);
    for (;;) {
      PollKey();
      Pause(1);
    }
  }
  if (action == "flood-term") {
    const std::string line = "console line " + std::string(100, '.');
    for (int i = 0; i < 3000; ++i) FilePrint(0, line, true);
    std::raise(SIGTERM);
    for (int i = 0; i < 400; ++i) Pause(25);
  }
  if (action == "segv") StoreThroughNull();
  if (action == "fpe") DivideByZero();
  if (action == "ill") __builtin_trap();
  if (action == "fill") {
    const std::string record(1000, 'x');
    for (;;) {
      int32_t error = FilePrint(kLog, record, true);
      if (error == 0) error = FileStream(kLog).Flush();
      if (error != 0) EndProcess(error);
    }
  }
  if (action == "intoverflow") RaiseIntegerOverflow();
  if (action == "overflow") {
    FilePrint(kLog, "left in the buffer", true);
    RecurseForever();
  }
  if (action == "abrt") std::abort();
  if (action == "exit") EndProcess(status);
  if (action == "unflushed") {
    FilePrint(kLog, "left in the buffer", true);
    EndProcess(status);
  }
  if (action == "session") StartSessionWatchAndWait();
  if (action == "wait" || action == "session") {
    SayReady();
    for (;;) Pause(25);
  }
  if (action == "busy") {
    // Long records, so that a torn one would show.
    const std::string filler(200, '.');
    SayReady();
    for (unsigned long n = 0;; ++n) WriteRecord("record " + std::to_string(n) + " " + filler + " end");
  }
  // Still alive after a signal that should have ended the process.
  return Fail("still running");
}
