#pragma once
// A clock that tests set and advance; Sleep advances it instead of waiting.

#include <ctime>

#include "console/clock.h"

class FakeClock : public Clock {
 public:
  FakeClock();
  ~FakeClock() override;  // puts the system clock back if this one is in use

  // Local date and time; month 1-12.
  void Set(int year, int month, int day, int hour, int minute, int second);
  void AdvanceSeconds(long seconds);
  void AdvanceMilliseconds(double ms);
  void SetLocalTimeFails(bool fails) { fails_ = fails; }
  void Install() { SetClock(this); }

  bool LocalTime(std::tm* out) override;
  double MonotonicSeconds() override;
  void Sleep(unsigned milliseconds) override;

  unsigned sleeps() const { return sleeps_; }
  unsigned slept_ms() const { return slept_ms_; }
  // Advance the monotonic time by this much on every MonotonicSeconds read
  // (so busy-wait loops end).
  void SetAutoAdvance(double seconds_per_read) { auto_advance_ = seconds_per_read; }

 private:
  std::time_t local_ = 0;  // seconds since 1970 in "local" calendar terms
  double monotonic_ = 1000.0;
  double auto_advance_ = 0;
  bool fails_ = false;
  unsigned sleeps_ = 0;
  unsigned slept_ms_ = 0;
};
