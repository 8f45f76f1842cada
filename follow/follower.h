#pragma once
// The log follower: reads the receiver's log files as they grow and hands
// out whole records, each with its file and byte offset, in order, from a
// given position. One library for every program that reads growing logs.
//
// What it follows: the files of one or more log templates, named as the
// receiver names them (follow/log_names.h): the one file, or with switching
// the numbered files ...0000, ...0001 and on, followed in number order, so
// an hourly switch to the next number is followed without a gap. A file
// that does not exist yet is waited for; every file is read through the
// disk seam (files/disk.h).
//
// Use:
//
//   LogFollower follower;                      // the platform's change watch
//   int source = follower.AddSource("logs/run0000.txt", 1);
//   follower.StartAt(saved_positions);         // optional; else all from 0
//   std::vector<FollowEvent> events;
//   while (!stop) {                            // stop: set by a signal
//     events.clear();
//     bool more = follower.Poll(&events, 1000);
//     for (const FollowEvent& e : events) ...  // e.kind, e.file, e.offset
//     if (!more) follower.Wait(500);           // returns early on a change
//   }
//
// A program that stops on a signal either waits with a short time-out and
// looks at its flag (Wait returns early on EINTR too), or calls Wake() from
// the handler (it is async-signal-safe) or from another thread.
//
// Positions: a record's offset is that of its first byte; end is the offset
// just after the byte that ended it (the CR of a CR LF: the LF is passed
// over when reading goes on). A position to start from names a file and the
// offset where reading goes on: the end of the last record taken. Files
// with no position start from offset 0, so nothing already logged is
// skipped. Positions() gives where each file stands after the events
// handed out so far; a program that must lose nothing (a shipper) saves the
// ends of the records it has seen through instead.
//
// Records: bytes up to a CR, LF or CR LF, without the line end; runs of line
// ends give no empty records (the receiver never logs one). A last line
// without its line end yet is held back until the end arrives. A line longer
// than kMaxRecordBytes is handed out in pieces of that size, so memory stays
// bounded whatever is in a file.
//
// Saying so: when a file is cut shorter than the position, replaced by
// another file under its name (its identity changed), or no longer holds a
// line end just before the position, a Restarted event comes first, with
// text "truncated", "replaced" or "changed", and the file's records follow
// again from offset 0. A file that disappears gives Vanished (its position
// is dropped; should it come back it is read from 0). A read that fails
// gives ReadFailed with the system's error once, and is tried again at every
// Poll from the same place.
//
// Not thread-safe, apart from Wake(): one thread polls and waits.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "files/disk.h"
#include "follow/change_watch.h"
#include "follow/log_names.h"

constexpr size_t kMaxRecordBytes = 1 << 20;

struct LogPosition {
  std::string file;      // as the follower names it (the template's form)
  int64_t offset = 0;    // reading goes on here: the end of a record
  FileIdentity identity; // the file's identity then, when known
};

struct FollowEvent {
  enum class Kind {
    Record,      // text: one record at [offset, end) of file
    Restarted,   // text: "truncated", "replaced" or "changed"; records from 0 follow
    Vanished,    // the file is gone
    ReadFailed,  // error: the system's error; tried again from the same place
  };
  Kind kind = Kind::Record;
  int source = 0;  // what AddSource returned
  std::string file;
  FileIdentity identity;  // of the file read (Record, Restarted)
  int64_t offset = 0;
  int64_t end = 0;
  std::string text;
  int error = 0;
};

class LogFollower {
 public:
  // watch: the change watch to wait on; nullptr takes the platform's.
  explicit LogFollower(std::unique_ptr<ChangeWatch> watch = nullptr);
  ~LogFollower();
  LogFollower(const LogFollower&) = delete;
  LogFollower& operator=(const LogFollower&) = delete;

  // Follows the files of a template (a receiver's FILESTR and SWITCHHRS;
  // switch_hours 0 or no 0000 field: the template is the one file). Returns
  // the source number that the events carry.
  int AddSource(const std::string& file_template, int switch_hours);

  // Where to begin, before the first Poll. Positions of files that belong to
  // no source are ignored; files without a position start from 0.
  void StartAt(const std::vector<LogPosition>& positions);
  // Begins again from these positions, at any time: every file is looked
  // for afresh, files without a position start from 0. For a program that
  // handed records on that were never taken through (a connection lost).
  void Rewind(const std::vector<LogPosition>& positions);

  // Reads what is new without waiting and appends the events to *events:
  // per file in order, files of a source in number order, at most
  // max_records records. Returns true when more may be waiting already
  // (the limit was reached): poll again before waiting.
  bool Poll(std::vector<FollowEvent>* events, size_t max_records);

  // Waits until a followed file may have changed, Wake() is called, or
  // timeout_ms passes. Never busy.
  void Wait(unsigned timeout_ms);
  void Wake();

  // Where each file known now stands, after the events handed out so far.
  std::vector<LogPosition> Positions() const;

 private:
  struct File;
  struct Source;

  enum class ReadResult {
    Done,  // read to its end (or failed, reported)
    Full,  // stopped at the records limit
    Gone,  // vanished, reported
  };

  void Discover(Source* source, std::vector<FollowEvent>* events);
  ReadResult ReadFile(Source* source, File* file, std::vector<FollowEvent>* events,
                size_t* records_left);

  std::unique_ptr<ChangeWatch> watch_;
  std::vector<std::unique_ptr<Source>> sources_;
  std::vector<LogPosition> start_;
};
