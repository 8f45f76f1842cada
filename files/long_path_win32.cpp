// Wide file names for the Win32 file calls. The ANSI calls convert a name
// from the ANSI code page themselves but refuse the "\\?\" form on older
// Windows; converting here, in the same code page, lets one path serve both
// short and long names. The name is split into folders only after the
// conversion, since a DBCS character may hold a byte that reads as '\'.

#include <windows.h>

#include <vector>

#include "files/long_path.h"
#include "files/long_path_win32.h"

namespace {

std::wstring CurrentDirectory() {
  for (DWORD size = MAX_PATH;;) {
    std::vector<wchar_t> buffer(size);
    const DWORD got = GetCurrentDirectoryW(size, buffer.data());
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
  return LongPathForm(WideText(name), CurrentDirectory());
}
