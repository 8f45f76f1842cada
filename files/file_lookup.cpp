#include "files/file_lookup.h"

#include "console/seam.h"

namespace {
Seam<FileLookup> g_lookup(&SystemFileLookup);
}  // namespace

FileLookup* CurrentFileLookup() { return g_lookup.Current(); }

void SetFileLookup(FileLookup* lookup) { g_lookup.Install(lookup); }

bool FileExists(const std::string& name) {
  return CurrentFileLookup()->IsOrdinaryFile(NativePath(name));
}
