// The fake clock's calendar arithmetic and its monotonic time.

#include "tests/fakes/fake_clock.h"

namespace {
// Days from 1970-01-01 to a civil date (proleptic Gregorian).
long DaysFromCivil(int y, int m, int d) {
  // Years are counted from March, so that a leap day comes last; January and February belong to
  // the year before.
  y -= m <= 2;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const long yoe = y - era * 400;
  // Days since 1 March: for 8 October the month term is (153 * 7 + 2) / 5 = 214, plus 7 gives 221.
  const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}
}  // namespace

FakeClock::FakeClock() { Set(2013, 10, 8, 14, 3, 22); }

FakeClock::~FakeClock() {
  if (CurrentClock() == this) SetClock(nullptr);
}

void FakeClock::Set(int year, int month, int day, int hour, int minute, int second) {
  local_ = static_cast<std::time_t>(DaysFromCivil(year, month, day)) * 86400 + hour * 3600 +
           minute * 60 + second;
}

void FakeClock::AdvanceSeconds(long seconds) {
  local_ += seconds;
  monotonic_ += seconds;
}

// The local time counts whole seconds, so milliseconds move only the monotonic time, as Sleep
// does.
void FakeClock::AdvanceMilliseconds(double ms) { monotonic_ += ms / 1000.0; }

bool FakeClock::LocalTime(std::tm* out) {
  if (fails_) return false;
  long days = static_cast<long>(local_ / 86400);
  long rem = static_cast<long>(local_ % 86400);
  // Division rounds toward zero, so a time before 1970 leaves a negative rest: -1 becomes day -1
  // and 86399 seconds, 23:59:59.
  if (rem < 0) {
    rem += 86400;
    --days;
  }
  // Civil from days.
  long z = days + 719468;
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const long doe = z - era * 146097;
  const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long y = yoe + era * 400;
  const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long mp = (5 * doy + 2) / 153;
  const long d = doy - (153 * mp + 2) / 5 + 1;
  const long m = mp + (mp < 10 ? 3 : -9);
  // January and February came out with the year that began the March before, so they move on by
  // one.
  y += (m <= 2);
  std::tm t{};
  t.tm_year = static_cast<int>(y - 1900);
  t.tm_mon = static_cast<int>(m - 1);
  t.tm_mday = static_cast<int>(d);
  t.tm_hour = static_cast<int>(rem / 3600);
  t.tm_min = static_cast<int>(rem % 3600 / 60);
  t.tm_sec = static_cast<int>(rem % 60);
  // days % 7 lies between -6 and 6, and adding 11 keeps the sum positive; day 0 gives 11 % 7 = 4.
  t.tm_wday = static_cast<int>((days % 7 + 11) % 7);  // 1970-01-01 was a Thursday
  *out = t;
  return true;
}

void FakeClock::Sleep(unsigned milliseconds) {
  ++sleeps_;
  slept_ms_ += milliseconds;
  monotonic_ += milliseconds / 1000.0;
}

double FakeClock::MonotonicSeconds() {
  // The caller gets the time from before the automatic advance, so the first read is not shifted.
  const double now = monotonic_;
  monotonic_ += auto_advance_;
  return now;
}
