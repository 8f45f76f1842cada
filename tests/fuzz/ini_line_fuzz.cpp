// One INI line of any bytes through CLEANINISTR, and the same bytes as a
// value through the numeric value and every key's value rule: nothing may
// crash or read past the text, and what comes out must be a setting the
// reader could store.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "receiver/ini_values.h"
#include "receiver/text_value.h"
#include "receiver/zendrel_Functions.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

void CheckSplit(const std::string& line) {
  std::string key = "stale";
  std::string value = "stale";
  if (!CLEANINISTR(line, key, value)) return;
  if (key.empty() || value.empty()) std::abort();
  if (IsBlank(key.front()) || IsBlank(key.back())) std::abort();
  if (IsBlank(value.front()) || IsBlank(value.back())) std::abort();
  // A ';' starts a comment: it is never part of a key or value.
  if (key.find(';') != std::string::npos || value.find(';') != std::string::npos) std::abort();
  for (char c : key) {
    if (c >= 'a' && c <= 'z') std::abort();
  }
  // The value is the line's own text after an '=', kept as written.
  size_t equals = line.find('=');
  if (equals == std::string::npos || line.find(value, equals + 1) == std::string::npos) std::abort();
}

void CheckValueRules(const std::string& value) {
  NumericValue(value);
  int8_t hours = SwitchHoursFromValue(value);
  if (hours < 0 || hours > 24) std::abort();
  std::string delimiter = DelimiterFromValue(value);
  if (delimiter.size() > static_cast<size_t>(kMaxDelimiterSpaces)) std::abort();
  std::string eol = EolFromValue(value);
  if (eol != "\r\n" && eol != "\n" && eol != "\r") std::abort();
  int key = ExitKeyFromValue(value);
  if (!(key == 0 || key == 24 || key == 27 || (key >= 32 && key <= 126))) std::abort();
  if (UpperCased(value).size() != value.size() || TrimBlanks(value).size() > value.size()) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly `size` bytes, so that a read past the end is caught.
  const std::string text(reinterpret_cast<const char*>(data), size);
  CheckSplit(text);
  CheckValueRules(text);
  return 0;
}
