// The date and time texts and the hour from a set local time, their empty
// forms, and the timer and pause through the clock in use.

#include <gtest/gtest.h>

#include "console/clock.h"
#include "tests/fakes/fake_clock.h"

namespace {

TEST(ClockTextTest, DateTimeAndHourFromTheLocalTime) {
  struct Case {
    int year, month, day, hour, minute, second;
    const char* date;
    const char* time;
    int hour_of_day;
  };
  // The month comes before the day. A short year is padded to four digits, 987 to 0987, while a
  // longer one such as 12345 is not cut.
  const Case cases[] = {
      {2024, 2, 3, 7, 5, 9, "02-03-2024", "07:05:09", 7},
      {1999, 12, 31, 23, 59, 59, "12-31-1999", "23:59:59", 23},
      {2013, 10, 8, 0, 0, 0, "10-08-2013", "00:00:00", 0},
      {987, 2, 3, 12, 30, 0, "02-03-0987", "12:30:00", 12},
      {12345, 1, 1, 10, 0, 1, "01-01-12345", "10:00:01", 10},
  };
  FakeClock clock;
  // The text functions take no clock argument and read the installed one, so this must come before
  // the first call.
  clock.Install();
  for (const Case& c : cases) {
    clock.Set(c.year, c.month, c.day, c.hour, c.minute, c.second);
    EXPECT_EQ(DateText(), c.date);
    EXPECT_EQ(TimeText(), c.time);
    EXPECT_EQ(HourOfDay(), c.hour_of_day) << c.time;
  }
}

TEST(ClockTextTest, MidnightMovesHourAndDate) {
  FakeClock clock;
  clock.Install();
  clock.Set(2023, 12, 31, 23, 59, 59);
  EXPECT_EQ(HourOfDay(), 23);
  clock.AdvanceSeconds(1);
  EXPECT_EQ(HourOfDay(), 0);
  EXPECT_EQ(TimeText(), "00:00:00");
  EXPECT_EQ(DateText(), "01-01-2024");
  // 2024 is a leap year, so the day after February 28 is the 29th and not March 1.
  clock.Set(2024, 2, 28, 23, 59, 59);
  clock.AdvanceSeconds(1);
  EXPECT_EQ(DateText(), "02-29-2024");
}

TEST(ClockTextTest, UnknownLocalTimeGivesEmptyTextsAndHourZero) {
  FakeClock clock;
  clock.Install();
  // With 17 o'clock set first, an hour of 0 can only come from the failure.
  clock.Set(2024, 2, 3, 17, 5, 9);
  clock.SetLocalTimeFails(true);
  EXPECT_EQ(DateText(), "");
  EXPECT_EQ(TimeText(), "");
  EXPECT_EQ(HourOfDay(), 0);
}

TEST(ClockTest, TimerAndPauseUseTheClockInUse) {
  FakeClock clock;
  clock.Install();
  EXPECT_EQ(CurrentClock(), &clock);
  // Only differences of the timer count here, as its starting point is left open.
  const double start = SecondsTimer();
  Pause(25);
  Pause(25);
  EXPECT_EQ(clock.sleeps(), 2u);
  EXPECT_EQ(clock.slept_ms(), 50u);
  EXPECT_NEAR(SecondsTimer() - start, 0.05, 1e-9);
  // Null puts the system clock back in use, so later calls no longer reach this local fake.
  SetClock(nullptr);
  EXPECT_EQ(CurrentClock(), SystemClock());
}

TEST(SystemClockTest, GivesWellFormedTextsAndAForwardTimer) {
  SetClock(nullptr);
  const std::string date = DateText();
  const std::string time = TimeText();
  // The sizes are asserted, not just expected, because the lines below index into the texts.
  ASSERT_EQ(date.size(), 10u);
  ASSERT_EQ(time.size(), 8u);
  EXPECT_EQ(date[2], '-');
  EXPECT_EQ(date[5], '-');
  EXPECT_EQ(time[2], ':');
  EXPECT_EQ(time[5], ':');
  // The hour is held to its range and not compared with the time text, since it may change between
  // the two calls.
  EXPECT_GE(HourOfDay(), 0);
  EXPECT_LE(HourOfDay(), 23);
  const double start = SecondsTimer();
  Pause(20);
  const double waited = SecondsTimer() - start;
  // The 5 ms below the requested 20 leave room for a coarse timer.
  EXPECT_GE(waited, 0.015);  // a lower bound only: a busy machine may oversleep
}

}  // namespace
