// The POSIX clock: localtime_r, CLOCK_MONOTONIC and nanosleep.

#include <time.h>

#include <cerrno>

#include "console/clock.h"

namespace {

class PosixClock : public Clock {
 public:
  // localtime_r: it reads the zone rules once, where localtime looks at
  // /etc/localtime again on every call. The clock is read afresh each time;
  // only the conversion of a second already converted is kept, since every
  // received line asks for the date and the time of the same second.
  bool LocalTime(std::tm* out) override {
    const time_t now = time(nullptr);
    if (now == static_cast<time_t>(-1)) return false;
    thread_local time_t converted_second = static_cast<time_t>(-1);
    thread_local std::tm converted{};
    if (now != converted_second) {
      if (localtime_r(&now, &converted) == nullptr) return false;
      converted_second = now;
    }
    *out = converted;
    return true;
  }

  double MonotonicSeconds() override {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
  }

  void Sleep(unsigned milliseconds) override {
    timespec left{};
    left.tv_sec = static_cast<time_t>(milliseconds / 1000);
    left.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
  }
};

}  // namespace

Clock* SystemClock() {
  static PosixClock clock;
  return &clock;
}
