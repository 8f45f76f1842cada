// Signals and processor exceptions on Windows.
//
// The C runtime delivers Ctrl+C to the SIGINT handler on the console control
// thread; processor exceptions that no handler took reach the unhandled-
// exception filter, which turns the ones it knows into SIGSEGV or SIGFPE.
// Every handler ends the process through the abort report and exit
// processing; a second thread arriving there parks until the first one has
// ended the process.

#include <windows.h>

#include <csignal>
#include <cstdio>

#include "console/error.h"
#include "console/runtime.h"
#include "console/runtime_platform.h"

namespace {

LPTOP_LEVEL_EXCEPTION_FILTER g_previous_filter = nullptr;

void OnSignal(int signal_number) { AbortReport(SignalErrorNumber(signal_number)); }

LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS* info) {
  switch (info->ExceptionRecord->ExceptionCode) {
    case 0xC0000005u:  // access violation
    case 0xC00000FDu:  // stack overflow
      raise(SIGSEGV);
      break;
    case 0xC000008Eu:  // float divide by zero
    case 0xC0000091u:  // float overflow
    case 0xC0000094u:  // integer divide by zero
    case 0xC0000095u:  // integer overflow
      raise(SIGFPE);
      break;
    default:
      break;
  }
  if (g_previous_filter != nullptr) return g_previous_filter(info);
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
  g_previous_filter = SetUnhandledExceptionFilter(OnUnhandledException);
}

void TerminateProcessNow(int status) {
  std::fflush(stdout);
  std::fflush(stderr);
  ExitProcess(static_cast<UINT>(status));
}

void WaitForProcessEnd() {
  for (;;) Sleep(INFINITE);
}

// Text mode, as the standard error stream of a console program: every line
// feed goes out as CR LF. Written straight to the handle, so that no lock of
// the C runtime is needed while another thread may hold it.
void WriteStandardError(const char* data, size_t size) {
  HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
  char chunk[512];
  DWORD used = 0;
  for (size_t i = 0; i < size; ++i) {
    if (used + 2 > sizeof chunk) {
      WriteHandle(handle, chunk, used);
      used = 0;
    }
    if (data[i] == '\n') chunk[used++] = '\r';
    chunk[used++] = data[i];
  }
  WriteHandle(handle, chunk, used);
}
