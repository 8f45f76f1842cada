// Signals and processor exceptions on Windows.
//
// The C runtime delivers Ctrl+C to the SIGINT handler on the console control
// thread; processor exceptions that no handler took reach the unhandled-
// exception filter, which turns the ones it knows into SIGSEGV or SIGFPE.
// Every handler ends the process through the abort report and exit
// processing; a second thread arriving there parks until the first one has
// ended the process.
//
// Two exceptions need more than the filter:
// - A stack overflow leaves the faulting thread only what the system keeps
//   back for its handling, by default a page or two: too little for exit
//   processing (the report's buffers, closing the files through the C
//   runtime, ending the process). The main thread, the one that runs the
//   programs' code, asks for a larger reserve at start, and the filter then
//   runs the report on it as for any SIGSEGV.
// - The start-up code of the MinGW runtime has a handler of its own over the
//   whole program that takes the integer-overflow exception and goes on, so
//   the filter never sees it: a vectored handler, which runs before any other,
//   takes that one code.

// Before <windows.h>: the key-event constants share the names of its macros.
#include "console/console_input.h"

#include <windows.h>

#include <csignal>
#include <cstdio>

#include "console/error.h"
#include "console/runtime.h"
#include "console/runtime_platform.h"

namespace {

constexpr DWORD kAccessViolation = 0xC0000005u;
constexpr DWORD kStackOverflow = 0xC00000FDu;
constexpr DWORD kFloatDivideByZero = 0xC000008Eu;
constexpr DWORD kFloatOverflow = 0xC0000091u;
constexpr DWORD kIntegerDivideByZero = 0xC0000094u;
constexpr DWORD kIntegerOverflow = 0xC0000095u;

// Stack kept back on the main thread for the handling of its overflow:
// the exception's dispatch, the filter and the whole of exit processing.
constexpr ULONG kOverflowReserve = 64 * 1024;

LPTOP_LEVEL_EXCEPTION_FILTER g_previous_filter = nullptr;

void OnSignal(int signal_number) { AbortReport(SignalErrorNumber(signal_number)); }

// Windows commits a thread's stack as it grows, one guard page ahead, and
// raises the overflow when the guard page would enter the reserve. Wine
// commits the main thread's stack in full with one guard page at its very
// bottom, so the reserve never comes into play there; a guard page at the
// reserve's upper end makes its overflow come with the reserve still free.
// Where that page is not committed yet (Windows), it is left alone.
void GuardReserveTop(ULONG reserve) {
  MEMORY_BASIC_INFORMATION stack;
  if (VirtualQuery(&stack, &stack, sizeof stack) == 0) return;
  SYSTEM_INFO system;
  GetSystemInfo(&system);
  const SIZE_T page = system.dwPageSize;
  // Above the bottom page and the system's own guard page.
  char* top = static_cast<char*>(stack.AllocationBase) + 2 * page + reserve;
  char* in_use = reinterpret_cast<char*>(&stack);
  if (top + 16 * page > in_use) return;  // a stack too small to give up that much
  MEMORY_BASIC_INFORMATION at;
  if (VirtualQuery(top, &at, sizeof at) == 0 || at.State != MEM_COMMIT ||
      at.Protect != PAGE_READWRITE) {
    return;
  }
  DWORD previous = 0;
  VirtualProtect(top, page, PAGE_READWRITE | PAGE_GUARD, &previous);
}

LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS* info) {
  switch (info->ExceptionRecord->ExceptionCode) {
    case kAccessViolation:
    case kStackOverflow:
      raise(SIGSEGV);
      break;
    case kFloatDivideByZero:
    case kFloatOverflow:
    case kIntegerDivideByZero:
    case kIntegerOverflow:
      raise(SIGFPE);
      break;
    default:
      break;
  }
  if (g_previous_filter != nullptr) return g_previous_filter(info);
  return EXCEPTION_CONTINUE_SEARCH;
}

// First in line for every exception, so it looks at one code only; all
// others go on to their handlers as before.
LONG WINAPI OnIntegerOverflow(EXCEPTION_POINTERS* info) {
  if (info->ExceptionRecord->ExceptionCode == kIntegerOverflow) raise(SIGFPE);
  return EXCEPTION_CONTINUE_SEARCH;
}

void WriteHandle(HANDLE handle, const char* data, DWORD size) {
  while (size > 0) {
    DWORD written = 0;
    if (!WriteFile(handle, data, size, &written, nullptr) || written == 0) return;
    data += written;
    size -= written;
  }
}

}  // namespace

void StartPlatformSignals() {
  signal(SIGABRT, OnSignal);
  signal(SIGFPE, OnSignal);
  signal(SIGILL, OnSignal);
  signal(SIGSEGV, OnSignal);
  signal(SIGTERM, OnSignal);
  signal(SIGINT, OnSignal);
  // Without the reserve (the call failed) an overflow may end the process
  // with no report, as it did before; nothing else depends on it.
  ULONG previous_reserve = kOverflowReserve;
  if (SetThreadStackGuarantee(&previous_reserve)) GuardReserveTop(kOverflowReserve);
  AddVectoredExceptionHandler(1, OnIntegerOverflow);
  g_previous_filter = SetUnhandledExceptionFilter(OnUnhandledException);
  // The console's close and the session's end, from the start on. After the
  // C runtime's handler (installed with SIGINT above), so that ours is asked
  // first and passes Ctrl+C on to it.
  SystemConsoleInput()->InstallControlHandler();
}

void TerminateProcessNow(int status) {
  std::fflush(stdout);
  std::fflush(stderr);
  ExitProcess(static_cast<UINT>(status));
}

void WaitForProcessEnd() {
  for (;;) Sleep(INFINITE);
}

namespace {

// The most the exit message waits for standard error to take it: a console
// whose output is paused (a selection in its window) or a pipe that nobody
// reads must not keep the process alive.
constexpr DWORD kReportWaitMs = 50;
// How long a cancelled write is given to return.
constexpr DWORD kCancelWaitMs = 10;

// One write of the message on a thread of its own, so that the caller can
// stop waiting for it; the thread owns the copy and frees it.
struct MessageWrite {
  HANDLE handle;
  DWORD size;
  char data[1];
};

DWORD WINAPI WriteMessageMain(void* arg) {
  MessageWrite* write = static_cast<MessageWrite*>(arg);
  WriteHandle(write->handle, write->data, write->size);
  HeapFree(GetProcessHeap(), 0, write);
  return 0;
}

}  // namespace

// Text mode, as the standard error stream of a console program: every line
// feed goes out as CR LF. Written straight to the handle, so that no lock of
// the C runtime is needed while another thread may hold it. A disk file
// takes it at once; to anything else it is written by a thread of its own
// for at most kReportWaitMs, after which that write is cancelled where the
// handle allows it, and otherwise left to the end of the process, which
// follows at once.
void WriteStandardError(const char* data, size_t size) {
  HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE || size == 0) return;
  if (size > 0x10000000) size = 0x10000000;
  MessageWrite* write = static_cast<MessageWrite*>(
      HeapAlloc(GetProcessHeap(), 0, sizeof(MessageWrite) + 2 * size));
  if (write == nullptr) return;
  write->handle = handle;
  DWORD used = 0;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == '\n') write->data[used++] = '\r';
    write->data[used++] = data[i];
  }
  write->size = used;
  if (GetFileType(handle) == FILE_TYPE_DISK) {
    WriteMessageMain(write);
    return;
  }
  HANDLE thread = CreateThread(nullptr, 0, WriteMessageMain, write, 0, nullptr);
  if (thread == nullptr) {
    WriteMessageMain(write);  // as it always was: no limit
    return;
  }
  if (WaitForSingleObject(thread, kReportWaitMs) == WAIT_TIMEOUT) {
    CancelSynchronousIo(thread);
    WaitForSingleObject(thread, kCancelWaitMs);
  }
  CloseHandle(thread);
}
