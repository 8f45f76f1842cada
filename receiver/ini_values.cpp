// Each INI key's value rule: flags, DELIMITER, EOL, EXITKEY, SWITCHHRS and
// the %NAME% expansion of FILESTR.

#include "receiver/ini_values.h"

#include <cstdlib>

#include "receiver/text_value.h"

bool SwitchesFlagOn(const std::string& value) {
  std::string upper = UpperCased(value);
  return upper == "TRUE" || upper == "YES";
}

int8_t SwitchHoursFromValue(const std::string& value) {
  int64_t hours = WholePositive(NumericValue(value));
  return static_cast<int8_t>(hours > 24 ? 24 : hours);
}

std::string DelimiterFromValue(const std::string& value) {
  if (value == "TAB") return "\t";
  if (value == "COMMA") return ", ";
  if (value == "COLLON") return ": ";
  double number = NumericValue(value);
  if (number != 0) {
    // NaN is "not zero" too; WholeDown takes it as 0, so it gives no spaces.
    int64_t count = WholeDown(number);
    if (count <= 0) return std::string();
    if (count > kMaxDelimiterSpaces) count = kMaxDelimiterSpaces;
    return std::string(static_cast<size_t>(count), ' ');
  }
  if (!value.empty() && value[0] == '0') return std::string();
  if (LowerCased(value) == "zero") return std::string();
  return "\t";
}

std::string EolFromValue(const std::string& value) {
  if (!value.empty() && value[0] == '1') return "\n";
  if (!value.empty() && value[0] == '2') return "\r";
  return "\r\n";
}

int8_t ExitKeyFromValue(const std::string& value) {
  std::string lower = LowerCased(value);
  if (lower == "escape") return 27;
  if (lower == "ctlx") return 24;
  int64_t code = WholePositive(NumericValue(value));
  if (code >= 32 && code <= 126) return static_cast<int8_t>(code);
  if (code == 0) return 0;
  return 27;
}

std::string ExpandFileTemplate(const std::string& value) {
  if (value.empty() || value[0] != '%') return value;
  size_t close = value.find('%', 1);
  // With no closing % there is no variable name to look up: the value is
  // kept as written rather than guessing where the name ends.
  if (close == std::string::npos) return value;
  std::string name = value.substr(1, close - 1);
  std::string expanded;
  if (!name.empty()) {
    const char* variable = std::getenv(name.c_str());
    if (variable != nullptr) expanded = variable;
  }
  return expanded + value.substr(close + 1);
}
