#pragma once
// A change watch for tests: Wait passes the time on the installed clock (a
// fake clock just advances) instead of blocking, and counts the waits.

#include <string>
#include <vector>

#include "console/clock.h"
#include "follow/change_watch.h"

class FakeChangeWatch : public ChangeWatch {
 public:
  // Counters the test keeps reading after handing the watch to a follower.
  struct Record {
    std::vector<std::string> folders;
    unsigned waits = 0;
    unsigned wakes = 0;
  };
  explicit FakeChangeWatch(Record* record) : record_(record) {}

  int Watch(const std::string& folder) override {
    record_->folders.push_back(folder);
    return 0;
  }
  void Wait(unsigned timeout_ms) override {
    ++record_->waits;
    if (woken_) {
      woken_ = false;
      return;
    }
    CurrentClock()->Sleep(timeout_ms);
  }
  void Wake() override {
    ++record_->wakes;
    woken_ = true;
  }

 private:
  Record* record_;
  bool woken_ = false;
};
