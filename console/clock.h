#pragma once
// The clock behind the date and time texts, the seconds timer and the pause.

#include <ctime>
#include <string>

class Clock {
 public:
  virtual ~Clock() = default;
  // Current local broken-down time; false when it cannot be computed.
  virtual bool LocalTime(std::tm* out) = 0;
  // Seconds from an arbitrary origin, finer than a millisecond.
  virtual double MonotonicSeconds() = 0;
  virtual void Sleep(unsigned milliseconds) = 0;
};

// The platform clock (POSIX or Win32). CurrentClock and SetClock are a Seam
// (console/seam.h): atomic, any thread.
Clock* SystemClock();
// The clock in use; tests install a fake. nullptr puts the system clock back.
Clock* CurrentClock();
void SetClock(Clock* clock);

std::string DateText();  // mm-dd-yyyy, empty when the local time is unknown
std::string TimeText();  // hh:mm:ss, 24-hour clock
int HourOfDay();         // 0 to 23, taken from a fresh time text
double SecondsTimer();
void Pause(unsigned milliseconds);
