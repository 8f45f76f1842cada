// File identity on POSIX: device and inode.

#include <sys/stat.h>

#include "chart/chart_files.h"
#include "files/file_lookup.h"

bool SameExistingFile(const std::string& a, const std::string& b) {
  struct stat first;
  struct stat second;
  if (stat(NativePath(a).c_str(), &first) != 0 || stat(NativePath(b).c_str(), &second) != 0) {
    return false;
  }
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}
