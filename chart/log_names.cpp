// Log names from the template, as the receiver's name builder makes them.

#include "chart/log_names.h"

#include <cstdio>

#include "files/file_lookup.h"

namespace {

constexpr int kNumbersPerTemplate = 10000;

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool IsRelative(const std::string& path) {
  if (path.empty() || IsSeparator(path[0])) return false;
  return !(path.size() >= 2 && path[1] == ':');  // C:\ or C:name
}

std::vector<std::string> Existing(const std::string& file_template, int switch_hours) {
  std::vector<std::string> found;
  size_t field = file_template.find("0000");
  if (switch_hours == 0 || field == std::string::npos) {
    if (FileExists(file_template)) found.push_back(file_template);
    return found;
  }
  // The receiver drops every further 0 after the four of the field.
  const std::string prefix = file_template.substr(0, field);
  size_t after = file_template.find_first_not_of('0', field + 4);
  const std::string suffix = after == std::string::npos ? std::string() : file_template.substr(after);
  for (int n = 0; n < kNumbersPerTemplate; ++n) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04d", n);
    std::string name = prefix + digits + suffix;
    if (FileExists(name)) found.push_back(name);
  }
  return found;
}

}  // namespace

std::vector<std::string> ExistingLogNames(const std::string& file_template, int switch_hours,
                                          const std::string& folder) {
  std::vector<std::string> found = Existing(file_template, switch_hours);
  if (found.empty() && !folder.empty() && IsRelative(file_template)) {
    found = Existing(folder + file_template, switch_hours);
  }
  return found;
}

std::string FolderOf(const std::string& path) {
  size_t at = path.find_last_of("/\\");
  return at == std::string::npos ? std::string() : path.substr(0, at + 1);
}

std::string PageNameFor(const std::string& path) {
  size_t dot = path.rfind('.');
  size_t folder = path.find_last_of("/\\");
  bool has_extension = dot != std::string::npos && dot > 0 &&
                       (folder == std::string::npos || dot > folder + 1);
  return (has_extension ? path.substr(0, dot) : path) + ".html";
}
