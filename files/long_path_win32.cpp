// Wide file names for the Win32 file calls. The ANSI calls convert a name
// from the ANSI code page themselves but refuse the "\\?\" form on older
// Windows; converting here, in the same code page, lets one path serve both
// short and long names. The name is looked at only after the conversion,
// since a DBCS character may hold a byte that reads as '\'. The full form
// of a long name comes from GetFullPathNameW, the system's own resolution
// of a plain name, so that long and short names follow the same rules.

#include <windows.h>

#include <vector>

#include "files/long_path.h"
#include "files/long_path_win32.h"

namespace {

// Empty when the system cannot make the name absolute.
std::wstring FullPathName(const std::wstring& name) {
  if (name.empty()) return name;
  for (DWORD size = MAX_PATH;;) {
    std::vector<wchar_t> buffer(size);
    const DWORD got = GetFullPathNameW(name.c_str(), size, buffer.data(), nullptr);
    if (got == 0) return std::wstring();
    if (got < size) return std::wstring(buffer.data(), got);
    size = got;  // too small: got is the size needed, its NUL counted
  }
}

}  // namespace

std::wstring WideText(const std::string& text) {
  if (text.empty()) return std::wstring();
  const int size = static_cast<int>(text.size());
  const int wide = MultiByteToWideChar(CP_ACP, 0, text.data(), size, nullptr, 0);
  if (wide <= 0) return std::wstring();
  std::wstring out(static_cast<size_t>(wide), L'\0');
  if (MultiByteToWideChar(CP_ACP, 0, text.data(), size, &out[0], wide) != wide) return std::wstring();
  return out;
}

std::wstring WideFileName(const std::string& name) {
  const std::wstring wide = WideText(name);
  return LongPathForm(wide, FullPathName(wide));
}
