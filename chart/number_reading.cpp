// Number reading for records: the parts of a number are found by hand, the
// value is converted by from_chars, which is exact and the same on every
// platform and in every locale.

#include "chart/number_reading.h"

#include <charconv>
#include <string>
#include <system_error>

namespace {

constexpr size_t kLongestUnit = 8;
// Numbers longer than this are copied to the heap to be converted.
constexpr size_t kShortNumber = 96;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsWordStart(char c) { return IsLetter(c) || c == '_'; }
bool IsWordChar(char c) { return IsWordStart(c) || IsDigit(c); }
bool IsBlank(char c) { return c == ' '; }
bool IsHex(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool IsUnitStart(char c) { return IsLetter(c) || c == '%'; }
bool IsUnitChar(char c) { return IsLetter(c) || c == '%' || c == '/'; }
bool EndsUnit(char c) { return c == ' ' || c == '\t' || c == ',' || c == ';' || c == ')'; }
// Where a field starts, so that a sign there may stand apart from its digits.
bool StartsField(char c) {
  return c == ' ' || c == '\t' || c == ',' || c == ';' || c == '=' || c == ':' || c == '(' ||
         c == '[';
}

size_t SkipBlanks(std::string_view text, size_t at, size_t end) {
  while (at < end && IsBlank(text[at])) ++at;
  return at;
}

size_t SkipDigits(std::string_view text, size_t at, size_t end) {
  while (at < end && IsDigit(text[at])) ++at;
  return at;
}

// The number's parts, as positions in the text.
struct NumberText {
  bool negative = false;
  size_t begin = 0;  // first digit (or the point of ".5")
  size_t end = 0;    // past the last character of the number
  size_t comma = std::string_view::npos;  // a decimal comma, if any
};

bool BodyStartsAt(std::string_view text, size_t at, size_t end) {
  if (at >= end) return false;
  if (IsDigit(text[at])) return true;
  return text[at] == '.' && at + 1 < end && IsDigit(text[at + 1]);
}

bool NumberAt(std::string_view text, size_t at, size_t end, bool decimal_comma, NumberText* out) {
  NumberText number;
  size_t body = at;
  if (text[at] == '+' || text[at] == '-') {
    number.negative = text[at] == '-';
    body = at + 1;
    if (!BodyStartsAt(text, body, end)) {
      // The sign of a fixed-width field, blanks between it and its digits.
      bool field_start = at == 0 || StartsField(text[at - 1]);
      if (!field_start || body >= end || !IsBlank(text[body])) return false;
      body = SkipBlanks(text, body, end);
    }
  }
  if (!BodyStartsAt(text, body, end)) return false;
  number.begin = body;
  size_t stop = SkipDigits(text, body, end);
  bool has_integer = stop > body;
  if (stop < end && text[stop] == '.') {
    stop = SkipDigits(text, stop + 1, end);
  } else if (decimal_comma && has_integer && stop + 1 < end && text[stop] == ',' &&
             IsDigit(text[stop + 1])) {
    number.comma = stop;
    stop = SkipDigits(text, stop + 1, end);
  }
  if (stop < end && (text[stop] == 'e' || text[stop] == 'E')) {
    size_t exponent = stop + 1;
    if (exponent < end && (text[exponent] == '+' || text[exponent] == '-')) ++exponent;
    if (exponent < end && IsDigit(text[exponent])) stop = SkipDigits(text, exponent, end);
  }
  number.end = stop;
  *out = number;
  return true;
}

bool Convert(std::string_view text, const NumberText& number, double* value) {
  const char* first = text.data() + number.begin;
  size_t length = number.end - number.begin;
  std::from_chars_result result;
  if (number.comma == std::string_view::npos) {
    result = std::from_chars(first, first + length, *value);
  } else {
    // from_chars knows only the point: the comma is swapped on a copy.
    char short_copy[kShortNumber];
    std::string long_copy;
    char* copy = short_copy;
    if (length > kShortNumber) {
      long_copy.assign(first, length);
      copy = &long_copy[0];
    } else {
      std::copy(first, first + length, copy);
    }
    copy[number.comma - number.begin] = '.';
    result = std::from_chars(copy, copy + length, *value);
    result.ptr = first + (result.ptr - copy);
  }
  if (result.ec != std::errc() || result.ptr != first + length) {
    *value = 0;
    return false;
  }
  if (number.negative) *value = -*value;
  return true;
}

}  // namespace

NumberReader::NumberReader(std::string_view text, NumberFormat format)
    : text_(text), format_(format), end_(text.size()) {
  // NMEA sentences ($GPGGA,...) end in "*" and a hexadecimal checksum.
  bool sentence = !text.empty() && (text[0] == '$' || text[0] == '!');
  size_t n = text.size();
  if (sentence && n >= 3 && text[n - 3] == '*' && IsHex(text[n - 2]) && IsHex(text[n - 1])) {
    end_ = n - 3;
  }
}

bool NumberReader::Next(ReadNumber* out) {
  while (at_ < end_) {
    std::string_view name;
    size_t at = at_;
    if (IsWordStart(text_[at])) {
      size_t word_end = at;
      while (word_end < end_ && IsWordChar(text_[word_end])) ++word_end;
      size_t mark = SkipBlanks(text_, word_end, end_);
      if (mark < end_ && (text_[mark] == '=' || text_[mark] == ':')) {
        name = text_.substr(at, word_end - at);
        at = SkipBlanks(text_, mark + 1, end_);
        at_ = mark + 1;
      } else {
        // Letters alone: digits after them ("V12.5") are a number.
        while (at_ < end_ && IsWordStart(text_[at_])) ++at_;
        continue;
      }
    }
    NumberText number;
    if (at >= end_ || !NumberAt(text_, at, end_, format_.decimal_comma, &number)) {
      if (name.empty()) ++at_;
      continue;
    }
    ReadNumber found;
    found.usable = Convert(text_, number, &found.value);
    found.name = name;
    at_ = number.end;
    size_t unit = SkipBlanks(text_, number.end, end_);
    if (unit < end_ && IsUnitStart(text_[unit])) {
      size_t unit_end = unit;
      while (unit_end < end_ && IsUnitChar(text_[unit_end])) ++unit_end;
      size_t after = SkipBlanks(text_, unit_end, end_);
      bool names_next = after < end_ && (text_[after] == '=' || text_[after] == ':');
      bool ended = unit_end >= end_ || EndsUnit(text_[unit_end]);
      if (unit_end - unit <= kLongestUnit && ended && !names_next) {
        found.unit = text_.substr(unit, unit_end - unit);
        at_ = unit_end;
      }
    }
    *out = found;
    return true;
  }
  return false;
}
