// The Windows clock: local time from the C runtime, the seconds timer over
// the performance counter (console/counter_timer.h) and Sleep.

#include <windows.h>

#include <ctime>

#include "console/clock.h"
#include "console/counter_timer.h"

namespace {

class Win32TimerSource : public TimerSource {
 public:
  bool CounterFrequency(int64_t* counts_per_second) override {
    LARGE_INTEGER frequency;
    if (!QueryPerformanceFrequency(&frequency)) return false;
    *counts_per_second = frequency.QuadPart;
    return true;
  }
  bool CounterValue(int64_t* count) override {
    LARGE_INTEGER value;
    if (!QueryPerformanceCounter(&value)) return false;
    *count = value.QuadPart;
    return true;
  }
  uint32_t TickCount() override { return GetTickCount(); }
};

class Win32Clock : public Clock {
 public:
  bool LocalTime(std::tm* out) override {
    const std::time_t now = std::time(nullptr);
    if (now == static_cast<std::time_t>(-1)) return false;
    // The Windows localtime_s takes the result first and returns 0 on success, unlike the C11
    // function of that name.
    return localtime_s(out, &now) == 0;
  }

  double MonotonicSeconds() override { return timer_.Seconds(); }

  // The leading :: selects the Win32 function; without it this method would call itself forever.
  void Sleep(unsigned milliseconds) override { ::Sleep(milliseconds); }

 private:
  Win32TimerSource source_;
  // Must stay declared after source_: members are built in declaration order, and the timer is
  // handed its address.
  CounterTimer timer_{&source_};
};

}  // namespace

Clock* SystemClock() {
  // Built at the first call; later calls return the same object.
  static Win32Clock clock;
  return &clock;
}
