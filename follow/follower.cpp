// The log follower: finding a source's files, reading their new records,
// noticing cuts, replacements and files that vanish.

#include "follow/follower.h"

#include <map>

#include "console/clock.h"
#include "files/file_lookup.h"

namespace {

// Turns the new bytes of growing log files into events. Poll runs Discover on a source to find
// files that have appeared, then ReadFile on those due a look, in number order, all sharing one
// budget of records. A file's offset and identity, kept in its source's map, carry the state
// between Polls: ReadFile opens the file afresh, checks that it is still the same one and reads on
// from the offset in chunks. Start positions take effect when Discover adds a file, so StartAt
// must come before the first Poll, and Rewind clears the maps so that they apply again.
constexpr size_t kReadChunk = 64 * 1024;
// Files other than a source's newest are looked at no more than this often:
// the receiver has moved on from them, and a source may have thousands.
constexpr double kSettledLookSeconds = 1.0;

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

FollowEvent Event(FollowEvent::Kind kind, int source, const std::string& file) {
  FollowEvent event;
  event.kind = kind;
  event.source = source;
  event.file = file;
  return event;
}

}  // namespace

struct LogFollower::File {
  std::string name;
  int64_t offset = 0;
  FileIdentity identity;
  int last_error = 0;       // the failure already reported, 0 for none
  double next_look = 0;     // MonotonicSeconds() before which a settled file rests
};

struct LogFollower::Source {
  Source(int id, const std::string& file_template, int switch_hours)
      : id(id), sequence(file_template, switch_hours) {}
  int id;
  LogSequence sequence;
  bool scanned = false;
  std::map<int, File> files;  // by number: the order they are read in
};

LogFollower::LogFollower(std::unique_ptr<ChangeWatch> watch)
    : watch_(watch ? std::move(watch) : NewSystemChangeWatch()) {}

// Defined here because destroying sources_ needs the complete Source, which the header only
// declares.
LogFollower::~LogFollower() = default;

int LogFollower::AddSource(const std::string& file_template, int switch_hours) {
  int id = static_cast<int>(sources_.size());
  sources_.push_back(std::make_unique<Source>(id, file_template, switch_hours));
  watch_->Watch(FolderOf(NativePath(file_template)));
  return id;
}

void LogFollower::StartAt(const std::vector<LogPosition>& positions) { start_ = positions; }

// Sources keep their ids. With scanned false, the next Poll makes the full scan again and reports
// saved positions without a file as Vanished. Offsets and reported errors go with the files.
void LogFollower::Rewind(const std::vector<LogPosition>& positions) {
  start_ = positions;
  for (auto& source : sources_) {
    source->files.clear();
    source->scanned = false;
  }
}

void LogFollower::Discover(Source* source, std::vector<FollowEvent>* events) {
  const LogSequence& sequence = source->sequence;
  std::vector<int> candidates;
  if (!source->scanned) {
    for (int n = 0; n < (sequence.Numbered() ? kLogNumbers : 1); ++n) candidates.push_back(n);
  } else if (!sequence.Numbered()) {
    if (source->files.empty()) candidates.push_back(0);
  } else {
    // The receiver takes the first free number when it starts, and the
    // first free one after its current file when it switches.
    int lowest_free = 0;
    while (source->files.count(lowest_free) != 0) ++lowest_free;
    if (lowest_free < kLogNumbers) candidates.push_back(lowest_free);
    // With 0, 1 and 5 known, lowest_free is 2 and the names tried are 2 and 6: the successor of 0
    // is known, and that of 1 is lowest_free, already listed.
    for (const auto& entry : source->files) {
      int next = entry.first + 1;
      if (next < kLogNumbers && next != lowest_free && source->files.count(next) == 0) {
        candidates.push_back(next);
      }
    }
  }
  for (int n : candidates) {
    std::string name = sequence.Name(n);
    if (!FileExists(name)) continue;
    File file;
    file.name = name;
    for (const LogPosition& position : start_) {
      if (position.file == name) {
        file.offset = position.offset;
        file.identity = position.identity;
      }
    }
    source->files.emplace(n, file);
  }
  if (!source->scanned) {
    // Saved positions of files that are gone: the caller forgets them.
    for (const LogPosition& position : start_) {
      int n = sequence.NumberOf(position.file);
      if (n >= 0 && source->files.count(n) == 0) {
        events->push_back(Event(FollowEvent::Kind::Vanished, source->id, position.file));
      }
    }
    source->scanned = true;
  }
}

bool LogFollower::Poll(std::vector<FollowEvent>* events, size_t max_records) {
  size_t records_left = max_records;
  double now = CurrentClock()->MonotonicSeconds();
  for (auto& source : sources_) {
    Discover(source.get(), events);
    int newest = source->files.empty() ? -1 : source->files.rbegin()->first;
    for (auto it = source->files.begin(); it != source->files.end();) {
      File& file = it->second;
      if (it->first != newest && now < file.next_look) {
        ++it;
        continue;
      }
      int64_t before = file.offset;
      ReadResult result = ReadFile(source.get(), &file, events, &records_left);
      if (result == ReadResult::Full) return true;
      if (result == ReadResult::Gone) {
        it = source->files.erase(it);
        continue;
      }
      // A settled file that gave something may hold more, so it is due again at once; one that
      // gave nothing rests for a second.
      file.next_look = file.offset != before ? now : now + kSettledLookSeconds;
      ++it;
    }
  }
  return false;
}

LogFollower::ReadResult LogFollower::ReadFile(Source* source, File* file,
                                              std::vector<FollowEvent>* events,
                                              size_t* records_left) {
  // Reports an error when it differs from the last one, so a file that stays unreadable gives one
  // event, not one per Poll. Done lets Poll go on to the next file.
  auto fail = [&](int error) {
    if (error != file->last_error) {
      FollowEvent event = Event(FollowEvent::Kind::ReadFailed, source->id, file->name);
      event.offset = file->offset;
      event.error = error;
      events->push_back(event);
    }
    file->last_error = error;
    return ReadResult::Done;
  };
  auto restart = [&](const char* why) {
    FollowEvent event = Event(FollowEvent::Kind::Restarted, source->id, file->name);
    event.identity = file->identity;
    event.text = why;
    events->push_back(event);
    file->offset = 0;
  };

  std::unique_ptr<DiskHandle> handle;
  int error = CurrentDisk()->Open(NativePath(file->name), DiskMode::Read, &handle);
  if (error != 0) {
    if (!FileExists(file->name)) {
      events->push_back(Event(FollowEvent::Kind::Vanished, source->id, file->name));
      return ReadResult::Gone;
    }
    return fail(error);
  }
  FileIdentity identity;
  error = handle->Identify(&identity);
  if (error != 0) return fail(error);
  // Both identities must be known: a position saved without one is no proof of a replacement. The
  // new identity is stored before restart, which copies it into the event.
  bool replaced = file->identity.Known() && identity.Known() && identity != file->identity;
  file->identity = identity;
  if (replaced) restart("replaced");
  int64_t size = 0;
  error = handle->Size(&size);
  if (error != 0) return fail(error);
  // After a replacement the offset is 0, so neither this test nor the line end test below can
  // cause a second restart in the same call.
  if (size < file->offset) restart("truncated");
  if (size == file->offset) {
    file->last_error = 0;
    return ReadResult::Done;
  }

  // The byte before the position must still be the line end that the last
  // record taken ended with; otherwise the file was rewritten under us.
  std::string buffer;
  int64_t base = file->offset;  // file offset of buffer[0]
  size_t at = 0;
  if (file->offset > 0) {
    char before = 0;
    size_t got = 0;
    error = handle->ReadAt(file->offset - 1, &before, 1, &got);
    if (error != 0) return fail(error);
    if (got != 1 || !IsLineEnd(before)) {
      restart("changed");
      base = 0;
    }
  }

  bool at_end = false;
  while (*records_left > 0) {
    while (at < buffer.size() && IsLineEnd(buffer[at])) ++at;
    // Line ends passed over count as read. For "ab" CR LF at offset 0 the record's end is 3, and
    // the next pass moves the offset to 4, the file size, so a later Poll returns early.
    file->offset = base + static_cast<int64_t>(at);
    size_t line_end = at;
    while (line_end < buffer.size() && !IsLineEnd(buffer[line_end])) ++line_end;
    bool whole = line_end < buffer.size();
    bool overlong = line_end - at >= kMaxRecordBytes;
    if (whole || overlong) {
      if (overlong) line_end = at + kMaxRecordBytes;
      FollowEvent event = Event(FollowEvent::Kind::Record, source->id, file->name);
      event.identity = file->identity;
      event.offset = base + static_cast<int64_t>(at);
      event.text.assign(buffer, at, line_end - at);
      at = whole && !overlong ? line_end + 1 : line_end;
      event.end = base + static_cast<int64_t>(at);
      file->offset = event.end;
      events->push_back(std::move(event));
      --*records_left;
      continue;
    }
    if (at_end) break;
    // Keeps just the unfinished line, shorter than kMaxRecordBytes here, so the buffer stays under
    // kMaxRecordBytes + kReadChunk. base grows by the bytes dropped, so base + at still names the
    // same place in the file.
    buffer.erase(0, at);
    base += static_cast<int64_t>(at);
    at = 0;
    size_t kept = buffer.size();
    buffer.resize(kept + kReadChunk);
    size_t got = 0;
    error = handle->ReadAt(base + static_cast<int64_t>(kept), &buffer[kept], kReadChunk, &got);
    buffer.resize(kept + got);
    if (error != 0) return fail(error);
    // A short read is not taken as the end; only an empty one is, so bytes added while reading are
    // picked up too.
    if (got == 0) at_end = true;
  }
  file->last_error = 0;
  // Full can also mean that the last record there was just used up the limit; the next Poll then
  // finds nothing more.
  return *records_left > 0 ? ReadResult::Done : ReadResult::Full;
}

void LogFollower::Wait(unsigned timeout_ms) { watch_->Wait(timeout_ms); }

void LogFollower::Wake() { watch_->Wake(); }

// Files enter the maps in Discover, so this is empty before the first Poll and right after Rewind.
std::vector<LogPosition> LogFollower::Positions() const {
  std::vector<LogPosition> positions;
  for (const auto& source : sources_) {
    for (const auto& entry : source->files) {
      positions.push_back({entry.second.name, entry.second.offset, entry.second.identity});
    }
  }
  return positions;
}
