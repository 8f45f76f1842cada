// The change watch on Windows: a poll every kUnwatchedPollMs, waiting on an
// event that Wake sets. ReadDirectoryChangesW would save the looks, but
// needs a thread or overlapped reads per folder; a look at a few files four
// times a second costs less than that code would.

#include <windows.h>

#include <algorithm>

#include "follow/change_watch.h"

namespace {

class PollingChangeWatch : public ChangeWatch {
 public:
  PollingChangeWatch() : wake_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}
  ~PollingChangeWatch() override {
    if (wake_ != nullptr) CloseHandle(wake_);
  }

  int Watch(const std::string&) override { return 0; }

  void Wait(unsigned timeout_ms) override {
    DWORD wait = std::min(timeout_ms, kUnwatchedPollMs);
    if (wake_ == nullptr) {
      Sleep(wait);
      return;
    }
    WaitForSingleObject(wake_, wait);
  }

  void Wake() override {
    if (wake_ != nullptr) SetEvent(wake_);
  }

 private:
  HANDLE wake_;
};

}  // namespace

std::unique_ptr<ChangeWatch> NewSystemChangeWatch() {
  return std::make_unique<PollingChangeWatch>();
}
