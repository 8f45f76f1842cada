// The POSIX existence test: a regular file, or a link to one.

#include <sys/stat.h>

#include "files/file_lookup.h"

namespace {

// POSIX has no hidden or system attribute: a regular file, or a link to one
// (stat follows links), counts; directories, devices, FIFOs and sockets not.
class PosixFileLookup : public FileLookup {
 public:
  bool IsOrdinaryFile(const std::string& name) override {
    if (name.empty()) return false;
    struct stat info;
    return ::stat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode);
  }
};

}  // namespace

FileLookup* SystemFileLookup() {
  static PosixFileLookup* lookup = new PosixFileLookup;
  return lookup;
}

char NativeSeparator() { return '/'; }
