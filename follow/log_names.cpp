// Log names from the template, as the receiver's name builder makes them.

#include "follow/log_names.h"

#include <cstdio>

#include "files/file_lookup.h"

namespace {

// Maps a log template to file names and back, and looks up which of those names exist. LogSequence
// splits the template around its 0000 field once; Name puts a number between the two parts and
// NumberOf takes it out again, so in a numbered sequence NumberOf(Name(n)) is n for numbers in
// range. Existing walks the names of a sequence, and the two functions that accept a folder use it
// to try the template as written first, then under the folder.
bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool IsRelative(const std::string& path) {
  if (path.empty() || IsSeparator(path[0])) return false;
  return !(path.size() >= 2 && path[1] == ':');  // C:\ or C:name
}

std::vector<std::string> Existing(const std::string& file_template, int switch_hours) {
  std::vector<std::string> found;
  LogSequence sequence(file_template, switch_hours);
  if (!sequence.Numbered()) {
    if (FileExists(file_template)) found.push_back(file_template);
    return found;
  }
  for (int n = 0; n < kLogNumbers; ++n) {
    std::string name = sequence.Name(n);
    if (FileExists(name)) found.push_back(name);
  }
  return found;
}

}  // namespace

LogSequence::LogSequence(const std::string& file_template, int switch_hours)
    : single_(file_template) {
  size_t field = file_template.find("0000");
  if (switch_hours == 0 || field == std::string::npos) return;
  numbered_ = true;
  // The receiver drops every further 0 after the four of the field.
  prefix_ = file_template.substr(0, field);
  // run00000.txt gives the prefix run and the suffix .txt: the fifth 0 is skipped.
  size_t after = file_template.find_first_not_of('0', field + 4);
  suffix_ = after == std::string::npos ? std::string() : file_template.substr(after);
}

std::string LogSequence::Name(int n) const {
  if (!numbered_) return single_;
  char digits[8];
  // The remainder keeps the number to four digits: 10001 gives 0001.
  std::snprintf(digits, sizeof digits, "%04d", n % kLogNumbers);
  return prefix_ + digits + suffix_;
}

int LogSequence::NumberOf(const std::string& name) const {
  if (!numbered_) return name == single_ ? 0 : -1;
  // The exact length is checked first, since compare throws when asked to start past the end of
  // name.
  if (name.size() != prefix_.size() + 4 + suffix_.size()) return -1;
  if (name.compare(0, prefix_.size(), prefix_) != 0) return -1;
  if (name.compare(prefix_.size() + 4, suffix_.size(), suffix_) != 0) return -1;
  int n = 0;
  for (size_t i = prefix_.size(); i < prefix_.size() + 4; ++i) {
    if (name[i] < '0' || name[i] > '9') return -1;
    n = n * 10 + (name[i] - '0');
  }
  return n;
}

std::vector<std::string> ExistingLogNames(const std::string& file_template, int switch_hours,
                                          const std::string& folder) {
  std::vector<std::string> found = Existing(file_template, switch_hours);
  if (found.empty() && !folder.empty() && IsRelative(file_template)) {
    // folder is joined as it stands, so it must end in a separator, as FolderOf returns it.
    found = Existing(folder + file_template, switch_hours);
  }
  return found;
}

std::string LogTemplateFor(const std::string& file_template, int switch_hours,
                           const std::string& folder) {
  if (folder.empty() || !IsRelative(file_template)) return file_template;
  if (!Existing(file_template, switch_hours).empty()) return file_template;
  // With files in neither place the template stays as written.
  if (Existing(folder + file_template, switch_hours).empty()) return file_template;
  return folder + file_template;
}

std::string FolderOf(const std::string& path) {
  size_t at = path.find_last_of("/\\");
  return at == std::string::npos ? std::string() : path.substr(0, at + 1);
}
