#include <windows.h>

#include <csignal>

#include "tests/console/signal_child.h"

void SendSignalToSelf(int signal_number) { raise(signal_number); }

void SendHangupToSelf() {}

void SayReady() {
  const char text[] = "ready\n";
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, sizeof text - 1, &written, nullptr);
}
