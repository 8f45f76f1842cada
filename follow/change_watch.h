#pragma once
// Waiting for a change in the folders that hold followed logs, without busy
// waiting: inotify on Linux (change_watch_posix.cpp), a short poll on
// Windows (change_watch_win32.cpp), a fake in tests. A watch only says
// "look again": the follower finds out itself what changed, so a missed or
// spurious wake-up costs a look, never a record.

#include <memory>
#include <string>

class ChangeWatch {
 public:
  virtual ~ChangeWatch() = default;
  // Adds a folder (native name; "" is the working folder) whose files are
  // created, written, renamed or removed. Returns 0, or the system's error
  // when it cannot be watched (it does not exist yet): Wait then returns
  // within kUnwatchedPollMs, so the follower still looks.
  virtual int Watch(const std::string& folder) = 0;
  // Blocks until a watched folder changed, Wake() was called, or
  // timeout_ms passed, whichever comes first.
  virtual void Wait(unsigned timeout_ms) = 0;
  // Makes the current or the next Wait return at once. Thread-safe and
  // async-signal-safe, so a signal handler may call it.
  virtual void Wake() = 0;
};

// The longest a wait lasts while some folder cannot be watched, and on a
// platform without change events.
constexpr unsigned kUnwatchedPollMs = 250;

// The platform's watch. Never nullptr: without change events it polls.
std::unique_ptr<ChangeWatch> NewSystemChangeWatch();
