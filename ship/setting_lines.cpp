// Splitting a "key = value" file into its lines.

#include "ship/setting_lines.h"

#include <sstream>

namespace {

// Cuts a text at its line ends and turns each line that is neither blank nor a comment into a
// SettingLine, trimming the line first and then key and value apart.
std::string Trim(const std::string& text) {
  size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

}  // namespace

std::vector<SettingLine> SettingLines(const std::string& text) {
  std::vector<SettingLine> lines;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    // Counted before the skip below, so numbers match the file's own lines.
    ++number;
    std::string trimmed = Trim(line);
    if (trimmed.empty() || trimmed[0] == '#') continue;
    SettingLine setting;
    setting.number = number;
    // Only the first = splits: "a = b=c" gives key "a" and value "b=c".
    size_t equals = trimmed.find('=');
    setting.has_equals = equals != std::string::npos;
    if (setting.has_equals) {
      setting.key = Trim(trimmed.substr(0, equals));
      setting.value = Trim(trimmed.substr(equals + 1));
    }
    setting.text = trimmed;
    lines.push_back(std::move(setting));
  }
  return lines;
}
