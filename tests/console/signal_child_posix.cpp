// The POSIX half of the signal test child: signals sent to itself, and no-ops
// for what only Windows has (control events, the session window).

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
