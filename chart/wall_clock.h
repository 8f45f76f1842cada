#pragma once
// Dates and times as the receiver logs them: local wall-clock time with no
// time zone. A time is kept as seconds since 1970-01-01 00:00:00 of that
// same wall clock, so it converts back to the very text that was logged, on
// every platform and in every time zone.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The number written by the count decimal digits of text at at (a field of
// a date or time: "2026" of "2026-12-24"); false when any of them is no
// digit or the text is too short.
bool FixedDigits(std::string_view text, size_t at, size_t count, int* value);

// Seconds of the wall-clock time given by its parts; false (and nothing
// stored) when a part is out of range: month 1 to 12, the day within its
// month, hour 0 to 23, minute 0 to 59, second 0 to 60 (a leap second).
bool WallClockSeconds(int year, int month, int day, int hour, int minute, int second,
                      int64_t* seconds);

// "yyyy-mm-dd hh:mm:ss" of seconds from WallClockSeconds.
std::string WallClockText(int64_t seconds);
