// Logs are read in large binary pieces: the record reader finds the line
// ends itself, so every line end reads the same on every platform.

#include "chart/chart_files.h"

#include <cstdio>
#include <memory>

#include "chart/record_reader.h"
#include "files/file_lookup.h"

namespace {

constexpr size_t kPiece = 1 << 16;

}  // namespace

int32_t ReadLogFile(const std::string& name, ChartCollector* collector) {
  std::FILE* file = std::fopen(NativePath(name).c_str(), "rb");
  if (file == nullptr) return 2;
  std::unique_ptr<char[]> buffer(new char[kPiece]);
  LineSplitter splitter;
  auto on_line = [collector](std::string_view line) { collector->AddLine(line); };
  int32_t error = 0;
  for (;;) {
    size_t got = std::fread(buffer.get(), 1, kPiece, file);
    splitter.Feed(std::string_view(buffer.get(), got), on_line);
    if (got < kPiece) {
      if (std::ferror(file)) error = 3;
      break;
    }
  }
  std::fclose(file);
  collector->AddCutLine(splitter.Rest());
  return error;
}

int32_t WritePageFile(const std::string& name, const std::string& page) {
  const std::string path = NativePath(name);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return 2;
  bool written = std::fwrite(page.data(), 1, page.size(), file) == page.size();
  bool closed = std::fclose(file) == 0;
  if (written && closed) return 0;
  std::remove(path.c_str());
  return 3;
}
