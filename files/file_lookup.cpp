// The existence test behind its seam, and the native form of a name.

#include "files/file_lookup.h"

#include "console/error.h"
#include "console/seam.h"

namespace {
Seam<FileLookup> g_lookup(&SystemFileLookup);
}  // namespace

FileLookup* CurrentFileLookup() { return g_lookup.Current(); }

void SetFileLookup(FileLookup* lookup) { g_lookup.Install(lookup); }

bool FileExists(const std::string& name) {
  // The system would look the name up only to the NUL: another file.
  if (name.find('\0') != std::string::npos) {
    SetErrorNumber(kFileNotFound);
    return false;
  }
  return CurrentFileLookup()->IsOrdinaryFile(NativePath(name));
}

std::string NativePath(const std::string& name) {
  const char native = NativeSeparator();
  const char foreign = native == '/' ? '\\' : '/';
  std::string path = name;
  for (char& c : path) {
    if (c == foreign) c = native;
  }
  return path;
}
