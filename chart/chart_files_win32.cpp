// File identity on Windows: volume serial number and file index, read
// through a handle opened for no access, so that an open log is no obstacle.

#include <windows.h>

#include "chart/chart_files.h"
#include "files/file_lookup.h"

namespace {

bool Identity(const std::string& name, BY_HANDLE_FILE_INFORMATION* info) {
  HANDLE handle = CreateFileA(NativePath(name).c_str(), 0,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BOOL ok = GetFileInformationByHandle(handle, info);
  CloseHandle(handle);
  return ok != 0;
}

}  // namespace

bool SameExistingFile(const std::string& a, const std::string& b) {
  BY_HANDLE_FILE_INFORMATION first;
  BY_HANDLE_FILE_INFORMATION second;
  if (!Identity(a, &first) || !Identity(b, &second)) return false;
  return first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
         first.nFileIndexHigh == second.nFileIndexHigh &&
         first.nFileIndexLow == second.nFileIndexLow;
}
