// The record forms of a receiver log and the closing line of a run.

#include "chart/record_reader.h"

#include <cstdint>

#include "chart/wall_clock.h"

namespace {

constexpr std::string_view kClosingStart = "Exit Code: ";
// The widest delimiter the receiver writes: a count of spaces, capped.
constexpr size_t kWidestDelimiter = 255;

// hh:mm:ss at position at.
bool TimeAt(std::string_view text, size_t at, int* h, int* m, int* s) {
  return at + 8 <= text.size() && FixedDigits(text, at, 2, h) && text[at + 2] == ':' &&
         FixedDigits(text, at + 3, 2, m) && text[at + 5] == ':' &&
         FixedDigits(text, at + 6, 2, s);
}

// The data after "yyyy-mm-dd<d>hh:mm:ss<d>" for the delimiter d, or false.
bool SplitDated(std::string_view line, std::string_view delimiter, int year, int month, int day,
                int64_t* seconds, std::string_view* data) {
  size_t time_at = 10 + delimiter.size();
  size_t data_at = time_at + 8 + delimiter.size();
  if (line.size() < data_at || line.substr(10, delimiter.size()) != delimiter) return false;
  int h = 0, m = 0, s = 0;
  if (!TimeAt(line, time_at, &h, &m, &s)) return false;
  if (line.substr(time_at + 8, delimiter.size()) != delimiter) return false;
  if (!WallClockSeconds(year, month, day, h, m, s, seconds)) return false;
  *data = line.substr(data_at);
  return true;
}

bool DatedRecord(std::string_view line, std::string_view delimiter, int64_t* seconds,
                 std::string_view* data) {
  int year = 0, month = 0, day = 0;
  if (!FixedDigits(line, 0, 4, &year) || line.size() < 10 || line[4] != '-' ||
      !FixedDigits(line, 5, 2, &month) || line[7] != '-' || !FixedDigits(line, 8, 2, &day)) {
    return false;
  }
  if (SplitDated(line, delimiter, year, month, day, seconds, data)) return true;
  // Any other delimiter: the text between date and time, found again after
  // the time. The shortest that fits wins.
  for (size_t width = 0; width <= kWidestDelimiter && 10 + 2 * width + 8 <= line.size(); ++width) {
    std::string_view other = line.substr(10, width);
    if (other == delimiter) continue;
    if (SplitDated(line, other, year, month, day, seconds, data)) return true;
  }
  return false;
}

// "Exit Code: N at hh:mm:ss on mm-dd-yyyy" and nothing else.
bool ClosingLine(std::string_view line, int32_t* code, int64_t* seconds) {
  if (line.substr(0, kClosingStart.size()) != kClosingStart) return false;
  size_t at = kClosingStart.size();
  bool negative = at < line.size() && line[at] == '-';
  if (negative) ++at;
  size_t digits = at;
  int64_t value = 0;
  while (at < line.size() && line[at] >= '0' && line[at] <= '9' && at - digits < 10) {
    value = value * 10 + (line[at] - '0');
    ++at;
  }
  if (at == digits) return false;
  // The receiver writes a 32-bit code: a larger one is no closing line of its.
  if (value > INT32_MAX) return false;
  if (line.substr(at, 4) != " at ") return false;
  at += 4;
  int h = 0, m = 0, s = 0;
  if (!TimeAt(line, at, &h, &m, &s)) return false;
  at += 8;
  if (line.substr(at, 4) != " on ") return false;
  at += 4;
  int month = 0, day = 0, year = 0;
  if (line.size() != at + 10 || !FixedDigits(line, at, 2, &month) || line[at + 2] != '-' ||
      !FixedDigits(line, at + 3, 2, &day) || line[at + 5] != '-' ||
      !FixedDigits(line, at + 6, 4, &year)) {
    return false;
  }
  if (!WallClockSeconds(year, month, day, h, m, s, seconds)) return false;
  *code = static_cast<int32_t>(negative ? -value : value);
  return true;
}

}  // namespace

RecordLine ReadRecordLine(std::string_view line, std::string_view delimiter) {
  RecordLine record;
  if (ClosingLine(line, &record.exit_code, &record.seconds)) {
    record.kind = LineKind::RunEnd;
    record.dated = true;
    return record;
  }
  record.data = line;
  record.dated = DatedRecord(line, delimiter, &record.seconds, &record.data);
  return record;
}
