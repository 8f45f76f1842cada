#include <signal.h>
#include <unistd.h>

#include "tests/console/signal_child.h"

void SendSignalToSelf(int signal_number) { kill(getpid(), signal_number); }

void SendHangupToSelf() { kill(getpid(), SIGHUP); }

void RaiseIntegerOverflow() { raise(SIGFPE); }

void SayReady() {
  const char text[] = "ready\n";
  (void)!write(1, text, sizeof text - 1);
}

void SendControlEventToSelf(int) {}

void StartSessionWatchAndWait() {}
