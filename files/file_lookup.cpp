#include "files/file_lookup.h"

#include <atomic>

namespace {
std::atomic<FileLookup*> installed{nullptr};
}  // namespace

FileLookup* CurrentFileLookup() {
  FileLookup* lookup = installed.load();
  return lookup != nullptr ? lookup : SystemFileLookup();
}

void SetFileLookup(FileLookup* lookup) { installed.store(lookup); }

bool FileExists(const std::string& name) {
  return CurrentFileLookup()->IsOrdinaryFile(NativePath(name));
}
