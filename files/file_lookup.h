#pragma once
// The existence test for INI and log file names.

#include <string>

class FileLookup {
 public:
  virtual ~FileLookup() = default;
  // An ordinary file: not a directory, device, volume label, hidden or system
  // file (on POSIX: a regular file or a link to one).
  virtual bool IsOrdinaryFile(const std::string& name) = 0;
};

FileLookup* SystemFileLookup();
FileLookup* CurrentFileLookup();
void SetFileLookup(FileLookup* lookup);  // nullptr restores the system one

// The name is taken with the platform's separators (NativePath) first.
// A name holding a NUL byte is no file: false, and error number 2.
bool FileExists(const std::string& name);

// Separators as the platform wants them: on Windows '/' becomes '\', on
// POSIX '\' becomes '/', so INI files work unchanged on both.
std::string NativePath(const std::string& name);
// The platform's own separator: '\' on Windows, '/' on POSIX.
char NativeSeparator();
