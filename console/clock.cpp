// The date and time texts, the hour value, the seconds timer and the pause,
// all read from the clock seam so that tests can set the time.

#include "console/clock.h"

#include "console/seam.h"

namespace {

Seam<Clock> g_clock(&SystemClock);

void AppendTwoDigits(std::string* out, int value) {
  out->push_back(static_cast<char>('0' + value / 10 % 10));
  out->push_back(static_cast<char>('0' + value % 10));
}

// "%02d" for the values a broken-down time holds (0 to 99).
void AppendField(std::string* out, int value) {
  if (value < 0 || value > 99) {
    *out += std::to_string(value);
    return;
  }
  AppendTwoDigits(out, value);
}

// "%04d": at least four digits, a minus sign counted among them.
void AppendYear(std::string* out, int year) {
  std::string digits = std::to_string(year < 0 ? -static_cast<long>(year) : year);
  const size_t width = year < 0 ? 3 : 4;
  if (year < 0) out->push_back('-');
  if (digits.size() < width) out->append(width - digits.size(), '0');
  *out += digits;
}

}  // namespace

Clock* CurrentClock() { return g_clock.Current(); }

void SetClock(Clock* clock) { g_clock.Install(clock); }

std::string DateText() {
  std::tm now{};
  if (!CurrentClock()->LocalTime(&now)) return std::string();
  std::string text;
  AppendField(&text, now.tm_mon + 1);
  text.push_back('-');
  AppendField(&text, now.tm_mday);
  text.push_back('-');
  AppendYear(&text, now.tm_year + 1900);
  return text;
}

std::string TimeText() {
  std::tm now{};
  if (!CurrentClock()->LocalTime(&now)) return std::string();
  std::string text;
  AppendField(&text, now.tm_hour);
  text.push_back(':');
  AppendField(&text, now.tm_min);
  text.push_back(':');
  AppendField(&text, now.tm_sec);
  return text;
}

int HourOfDay() {
  const std::string time = TimeText();
  int hour = 0;
  for (size_t i = 0; i < 2 && i < time.size() && time[i] >= '0' && time[i] <= '9'; ++i) {
    hour = hour * 10 + (time[i] - '0');
  }
  return hour;
}

double SecondsTimer() { return CurrentClock()->MonotonicSeconds(); }

void Pause(unsigned milliseconds) { CurrentClock()->Sleep(milliseconds); }
