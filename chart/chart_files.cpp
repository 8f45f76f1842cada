// Logs are read in large binary pieces: the record reader finds the line
// ends itself, so every line end reads the same on every platform.

#include "chart/chart_files.h"

#include <memory>

#include "chart/record_reader.h"
#include "files/disk.h"
#include "files/file_lookup.h"

namespace {

constexpr size_t kPiece = 1 << 16;
constexpr int32_t kCannotOpen = 2;
constexpr int32_t kFailed = 3;

// False also when the file opens but has no known identity, so two such files do not count as the
// same.
bool Identity(const std::string& name, FileIdentity* identity) {
  std::unique_ptr<DiskHandle> handle;
  if (CurrentDisk()->Open(NativePath(name), DiskMode::Read, &handle) != 0) return false;
  bool known = handle->Identify(identity) == 0 && identity->Known();
  handle->Close();
  return known;
}

}  // namespace

int32_t ReadLogFile(const std::string& name, ChartCollector* collector) {
  std::unique_ptr<DiskHandle> handle;
  if (CurrentDisk()->Open(NativePath(name), DiskMode::Read, &handle) != 0) return kCannotOpen;
  std::unique_ptr<char[]> buffer(new char[kPiece]);
  LineSplitter splitter;
  auto on_line = [collector](std::string_view line) { collector->AddLine(line); };
  int32_t error = 0;
  for (;;) {
    size_t got = 0;
    if (handle->Read(buffer.get(), kPiece, &got) != 0) {
      error = kFailed;
      break;
    }
    // No error and no bytes is the end of the file.
    if (got == 0) break;
    splitter.Feed(std::string_view(buffer.get(), got), on_line);
  }
  handle->Close();
  // Only at the real end of the file is the remainder the log's own unfinished line; after a read
  // error it is just where reading stopped. Lines already fed stay with the collector either way.
  if (error == 0) collector->AddCutLine(splitter.Rest());
  return error;
}

int32_t WriteWholeFile(const std::string& name, const std::string& text) {
  const std::string path = NativePath(name);
  std::unique_ptr<DiskHandle> handle;
  if (CurrentDisk()->Open(path, DiskMode::Append, &handle) != 0) return kCannotOpen;
  bool written = handle->Truncate(0) == 0;
  size_t at = 0;
  while (written && at < text.size()) {
    size_t took = 0;
    int error = handle->Write(text.data() + at, text.size() - at, &took);
    at += took;
    // A write may take only part, and the loop goes on from there; one that takes nothing without
    // an error would repeat for ever, so it counts as failed.
    if (error != 0 || (took == 0 && at < text.size())) written = false;
  }
  written = written && handle->Flush() == 0;
  // Closed even after a failed write, and before the removal below; an error here also makes the
  // whole write fail.
  bool closed = handle->Close() == 0;
  if (written && closed) return 0;
  CurrentDisk()->Remove(path);
  return kFailed;
}

bool SameExistingFile(const std::string& a, const std::string& b) {
  FileIdentity first;
  FileIdentity second;
  return Identity(a, &first) && Identity(b, &second) && first == second;
}
