#pragma once
// Disk-file entries of the file table (internal to files/).

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "files/file_table.h"

// Opens name (already in native form) as an entry. Returns 0 and the entry,
// or the error number of the failed step (2 cannot open, 1 no length/end).
int32_t OpenDiskEntry(const std::string& name, FileMode mode,
                      std::unique_ptr<OpenFile>* entry);

// Platform stdio pieces, in disk_file_posix.cpp / disk_file_win32.cpp.
// fopen that refuses what is not a file the table can use (a directory).
std::FILE* OpenDiskStream(const std::string& name, const char* mode);
// Seeks to the end and gives the 64-bit position there; false on failure.
bool SeekStreamEnd(std::FILE* stream, int64_t* position);
