#include <cstdio>

#include "files/disk_file.h"

std::FILE* OpenDiskStream(const std::string& name, const char* mode) {
  return std::fopen(name.c_str(), mode);
}

// ftell is 32-bit on Windows: a log past 2 GB would fail to open.
bool SeekStreamEnd(std::FILE* stream, int64_t* position) {
  if (_fseeki64(stream, 0, SEEK_END) != 0) return false;
  long long at = _ftelli64(stream);
  if (at < 0) return false;
  *position = static_cast<int64_t>(at);
  return true;
}
