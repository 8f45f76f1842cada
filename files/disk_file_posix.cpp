#include <sys/stat.h>

#include <cstdio>

#include "files/disk_file.h"

std::FILE* OpenDiskStream(const std::string& name, const char* mode) {
  std::FILE* stream = std::fopen(name.c_str(), mode);
  if (stream == nullptr) return nullptr;
  // glibc opens a directory for reading; Windows does not, and neither do we.
  struct stat info;
  if (fstat(fileno(stream), &info) != 0 || S_ISDIR(info.st_mode)) {
    std::fclose(stream);
    return nullptr;
  }
  return stream;
}

bool SeekStreamEnd(std::FILE* stream, int64_t* position) {
  if (fseeko(stream, 0, SEEK_END) != 0) return false;
  off_t at = ftello(stream);
  if (at < 0) return false;
  *position = static_cast<int64_t>(at);
  return true;
}
