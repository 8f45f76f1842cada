// The "\\?\" form of long Windows names: only text work, no system call.

#include "files/long_path.h"

namespace {

bool IsDriveLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// "\\?\" and "\\.\" (either separator): names the system takes as they are.
bool HasRawPrefix(const std::wstring& name) {
  return name.size() >= 4 && IsSeparator(name[0]) && IsSeparator(name[1]) &&
         (name[2] == L'?' || name[2] == L'.') && IsSeparator(name[3]);
}

bool OnDrive(const std::wstring& full) {
  return full.size() >= 3 && IsDriveLetter(full[0]) && full[1] == L':' && full[2] == L'\\';
}

// "\\server\share...": GetFullPathNameW gives a share with '\' only.
bool OnShare(const std::wstring& full) {
  return full.size() > 2 && full[0] == L'\\' && full[1] == L'\\' && full[2] != L'\\';
}

}  // namespace

std::wstring LongPathForm(const std::wstring& name, const std::wstring& full_name) {
  if (name.empty() || HasRawPrefix(name)) return name;
  if (full_name.size() < kPlainPathLimit || HasRawPrefix(full_name)) return name;
  if (OnDrive(full_name)) return L"\\\\?\\" + full_name;
  if (OnShare(full_name)) return L"\\\\?\\UNC\\" + full_name.substr(2);
  return name;
}
