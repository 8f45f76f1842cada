// The Win32 existence test: GetFileAttributesW on the name in its long form
// where it needs one; no directory, device, hidden or system file.

#include <windows.h>

#include <cctype>

#include "files/file_lookup.h"
#include "files/long_path_win32.h"

namespace {

// CON, NUL, COM1 and the like name a device in every folder and with any
// extension ("nul.ini"); they are never an INI or log file.
bool IsDeviceName(const std::string& name) {
  if (name.compare(0, 4, "\\\\.\\") == 0) return true;  // \\.\COM12 and the like
  size_t start = name.find_last_of("\\/:");
  start = start == std::string::npos ? 0 : start + 1;
  std::string base;
  for (size_t i = start; i < name.size() && name[i] != '.'; ++i) {
    base.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(name[i]))));
  }
  while (!base.empty() && base.back() == ' ') base.pop_back();
  if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL" ||
      base == "CONIN$" || base == "CONOUT$") {
    return true;
  }
  if (base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) &&
      base[3] >= '1' && base[3] <= '9') {
    return true;
  }
  return false;
}

class Win32FileLookup : public FileLookup {
 public:
  bool IsOrdinaryFile(const std::string& name) override {
    if (name.empty() || IsDeviceName(name)) return false;
    // Wildcards would make a lookup match some other file.
    if (name.find_first_of("*?") != std::string::npos) return false;
    DWORD attributes = GetFileAttributesW(WideFileName(name).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    const DWORD refused = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN |
                          FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DEVICE;
    return (attributes & refused) == 0;
  }
};

}  // namespace

FileLookup* SystemFileLookup() {
  static Win32FileLookup* lookup = new Win32FileLookup;
  return lookup;
}

char NativeSeparator() { return '\\'; }
