// Before <windows.h>: the key-event constants share the names of its macros.
#include "console/keys.h"

#include <windows.h>

#include <csignal>

#include "tests/console/signal_child.h"

// Raises signals and exceptions inside the process, or starts a thread at a system routine, and
// writes the ready text straight to the standard output handle.
void SendSignalToSelf(int signal_number) { raise(signal_number); }

void SendHangupToSelf() {}

void RaiseIntegerOverflow() { RaiseException(0xC0000095u, 0, 0, nullptr); }

void SayReady() {
  const char text[] = "ready\n";
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, sizeof text - 1, &written, nullptr);
}

void SendControlEventToSelf(int type) {
  PollKey();
  auto routine = reinterpret_cast<LPTHREAD_START_ROUTINE>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "CtrlRoutine")));
  if (routine == nullptr) return;
  HANDLE thread = CreateThread(nullptr, 0, routine, reinterpret_cast<void*>(static_cast<INT_PTR>(type)),
                               0, nullptr);
  if (thread != nullptr) CloseHandle(thread);
}

void StartSessionWatchAndWait() {
  PollKey();
  // Gives up after 2000 sleeps of 5 ms, about 10 seconds, and returns either way, so a return does
  // not prove that the window exists.
  for (int i = 0; i < 2000 && FindWindowA("ZendrelSessionWatch", nullptr) == nullptr; ++i) Sleep(5);
}
