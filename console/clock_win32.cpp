#include <windows.h>

#include <ctime>

#include "console/clock.h"

namespace {

class Win32Clock : public Clock {
 public:
  bool LocalTime(std::tm* out) override {
    const std::time_t now = std::time(nullptr);
    if (now == static_cast<std::time_t>(-1)) return false;
    return localtime_s(out, &now) == 0;
  }

  // The performance counter when the system has one, else the millisecond
  // tick count; the choice is made on the first call and kept.
  double MonotonicSeconds() override {
    static const double counter_factor = ChooseCounterFactor();
    if (counter_factor == 0.0) return static_cast<double>(GetTickCount()) * 0.001;
    LARGE_INTEGER count;
    QueryPerformanceCounter(&count);
    return static_cast<double>(count.QuadPart) * counter_factor;
  }

  void Sleep(unsigned milliseconds) override { ::Sleep(milliseconds); }

 private:
  // 1 / frequency, or 0 for the tick count.
  static double ChooseCounterFactor() {
    LARGE_INTEGER frequency;
    if (!QueryPerformanceFrequency(&frequency) || frequency.QuadPart == 0) return 0.0;
    return 1.0 / static_cast<double>(frequency.QuadPart);
  }
};

}  // namespace

Clock* SystemClock() {
  static Win32Clock clock;
  return &clock;
}
