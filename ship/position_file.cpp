// Reading and atomically replacing the position file.

#include "ship/position_file.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "files/file_lookup.h"

namespace {

// Turns a table of positions into one checksummed text and back. SavePositions builds the whole
// text in memory, writes it under a temporary name and renames it only when the write, the sync
// and the close all returned 0. LoadPositions judges a file in steps: the frame, the checksum,
// each line, then the line count. It fills the caller's vector only when all agree, so every other
// result leaves it empty. Both sides take the checksum over the same bytes, from the header
// through the line end before "end".
constexpr const char* kHeader = "zendrel-ship positions 1";
constexpr size_t kMaxPositionBytes = 16 * 1024 * 1024;

uint64_t Checksum(const std::string& text) {  // FNV-1a, 64 bits
  uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

bool ReadWhole(const std::string& name, std::string* text, int* error) {
  std::unique_ptr<DiskHandle> handle;
  *error = CurrentDisk()->Open(NativePath(name), DiskMode::Read, &handle);
  if (*error != 0) return false;
  char buffer[8192];
  for (;;) {
    size_t got = 0;
    *error = handle->Read(buffer, sizeof buffer, &got);
    if (*error != 0) return false;
    if (got == 0) return true;
    text->append(buffer, got);
    // True, not an error: the text read so far goes on to the end line and checksum tests, which
    // judge it like any other.
    if (text->size() > kMaxPositionBytes) return true;  // no position file is this long
  }
}

// The name is taken by its place, not scanned as a word, so it may hold blanks: in "120 0 5 77 a
// b.log" used becomes 11 and the file is "a b.log". A line without a name is refused.
bool ParseLine(const std::string& line, ShippedPosition* position) {
  unsigned long long volume = 0, index = 0;
  long long offset = 0, generation = 0;
  int used = 0;
  // %n is not counted in sscanf's result, hence 4 for five arguments; used stays 0 if the scan
  // stops earlier.
  if (std::sscanf(line.c_str(), "%lld %lld %llu %llu %n", &offset, &generation, &volume, &index,
                  &used) != 4 ||
      used <= 0 || static_cast<size_t>(used) >= line.size() || offset < 0 || generation < 0) {
    return false;
  }
  position->offset = offset;
  position->generation = generation;
  position->identity.volume = volume;
  position->identity.index = index;
  position->file = line.substr(static_cast<size_t>(used));
  return true;
}

int WriteAll(DiskHandle* handle, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    size_t written = 0;
    int error = handle->Write(text.data() + done, text.size() - done, &written);
    if (error != 0) return error;
    // No progress without an error would loop for ever, so it ends as an I/O error.
    if (written == 0) return EIO;
    done += written;
  }
  return 0;
}

}  // namespace

PositionLoad LoadPositions(const std::string& name, std::vector<ShippedPosition>* positions,
                           int* error) {
  positions->clear();
  *error = 0;
  if (!FileExists(name)) return PositionLoad::Missing;
  std::string text;
  if (!ReadWhole(name, &text, error)) return PositionLoad::Unreadable;
  size_t last_start = text.rfind("\nend ");
  // The header test comes first, so an empty text never reaches back().
  if (text.compare(0, std::char_traits<char>::length(kHeader), kHeader) != 0 ||
      last_start == std::string::npos || text.back() != '\n') {
    return PositionLoad::Damaged;
  }
  std::string body = text.substr(0, last_start + 1);
  unsigned long long count = 0, sum = 0;
  if (std::sscanf(text.c_str() + last_start + 1, "end %llu %llx", &count, &sum) != 2 ||
      sum != Checksum(body)) {
    return PositionLoad::Damaged;
  }
  std::istringstream lines(body);
  std::string line;
  std::getline(lines, line);  // the header
  std::vector<ShippedPosition> read;
  while (std::getline(lines, line)) {
    ShippedPosition position;
    if (!ParseLine(line, &position)) return PositionLoad::Damaged;
    read.push_back(position);
  }
  // The checksum does not cover the end line, so its count is compared on its own.
  if (read.size() != count) return PositionLoad::Damaged;
  *positions = read;
  return PositionLoad::Loaded;
}

int SavePositions(const std::string& name, const std::vector<ShippedPosition>& positions) {
  std::string body = std::string(kHeader) + "\n";
  size_t count = 0;
  for (const ShippedPosition& p : positions) {
    // A name with a line end could not be read back; the receiver's names
    // come from INI lines and never hold one.
    if (p.file.empty() || p.file.find_first_of("\r\n") != std::string::npos) continue;
    // Enough for the longest case: four numbers of 20 characters, four blanks and the closing zero
    // make 85.
    char numbers[96];
    std::snprintf(numbers, sizeof numbers, "%" PRId64 " %" PRId64 " %" PRIu64 " %" PRIu64 " ",
                  p.offset, p.generation, p.identity.volume, p.identity.index);
    body += numbers + p.file + "\n";
    ++count;
  }
  char end[64];
  std::snprintf(end, sizeof end, "end %zu %016" PRIx64 "\n", count, Checksum(body));
  std::string text = body + end;

  const std::string native = NativePath(name);
  const std::string temporary = native + ".tmp";
  std::unique_ptr<DiskHandle> handle;
  int error = CurrentDisk()->Open(temporary, DiskMode::Create, &handle);
  if (error != 0) return error;
  error = WriteAll(handle.get(), text);
  if (error == 0) error = handle->Sync();
  // Close runs after a failed write or sync too, but the first error is the one kept.
  int closed = handle->Close();
  if (error == 0) error = closed;
  if (error == 0) error = CurrentDisk()->Rename(temporary, native);
  if (error != 0) CurrentDisk()->Remove(temporary);
  return error;
}
