// Number scanning for readings: the digits are found by hand, the value is
// converted by from_chars, which is exact and the same on every platform.

#include "chart/number_scan.h"

#include <charconv>
#include <system_error>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

size_t SkipDigits(std::string_view text, size_t at) {
  while (at < text.size() && IsDigit(text[at])) ++at;
  return at;
}

}  // namespace

size_t ScanNumbers(std::string_view text, size_t skip, FoundNumber* out, size_t max) {
  size_t count = 0;
  size_t at = 0;
  while (at < text.size() && count < max) {
    size_t begin = at;
    bool sign = text[at] == '+' || text[at] == '-';
    size_t digits = sign ? at + 1 : at;
    // ".5" and "-.5" are numbers too: a point directly before a digit.
    bool point_first = digits + 1 < text.size() && text[digits] == '.' && IsDigit(text[digits + 1]);
    if (!point_first && (digits >= text.size() || !IsDigit(text[digits]))) {
      ++at;
      continue;
    }
    size_t end = SkipDigits(text, digits);
    if (end < text.size() && text[end] == '.') end = SkipDigits(text, end + 1);
    if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
      size_t exponent = end + 1;
      if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-')) ++exponent;
      if (exponent < text.size() && IsDigit(text[exponent])) end = SkipDigits(text, exponent);
    }
    at = end;
    if (skip > 0) {
      --skip;
      continue;
    }
    // from_chars takes no leading '+'.
    size_t from = text[begin] == '+' ? begin + 1 : begin;
    FoundNumber& found = out[count++];
    auto result = std::from_chars(text.data() + from, text.data() + end, found.value);
    found.usable = result.ec == std::errc() && result.ptr == text.data() + end;
    if (!found.usable) found.value = 0;
  }
  return count;
}
