#pragma once
// Disk-file entries of the file table (internal to files/): the 8192-byte
// buffer, text reading and whole-or-nothing writes over the disk seam.

#include <cstdint>
#include <memory>
#include <string>

#include "files/file_table.h"

// Opens name (already in native form) through the disk seam as an entry.
// Returns 0 and the entry, or the error number of the failed step
// (kFileNotFound cannot open, kIllegalFunctionCall no length).
int32_t OpenDiskEntry(const std::string& name, FileMode mode,
                      std::unique_ptr<OpenFile>* entry);
