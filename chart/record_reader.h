#pragma once
// Reads the lines of a receiver log: records (dated or data alone) and the
// closing line of each run. Pure functions over text; no files, no clock.
// The numbers in a record's data are read by chart/series_naming.h.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

enum class LineKind {
  Record,  // a record: its data is the text after the date and time
  RunEnd,  // "Exit Code: N at hh:mm:ss on mm-dd-yyyy", the end of a run
};

struct RecordLine {
  LineKind kind = LineKind::Record;
  // The record's date and time, or the closing line's, as wall-clock
  // seconds (chart/wall_clock.h); dated is false for a record without them.
  bool dated = false;
  int64_t seconds = 0;
  int32_t exit_code = 0;  // RunEnd only
  std::string_view data;  // Record only: a view into the line read
};

// Reads one line (without its line end). A record is dated when it starts
// with yyyy-mm-dd, a delimiter, hh:mm:ss and the same delimiter again; the
// delimiter named by the settings is tried first, then any other, so that
// logs written under a different DELIMITER are still read by their dates.
// Otherwise the whole line is data.
RecordLine ReadRecordLine(std::string_view line, std::string_view delimiter);

// Splits log bytes into lines at CR LF, LF or CR, fed in pieces of any size.
// Runs of line ends give no empty lines: the receiver never logs an empty
// record, and a CR LF split between two pieces is one line end.
class LineSplitter {
 public:
  // Calls on_line(std::string_view) for each line completed by data; the
  // view lasts for the call only. Bytes after the last line end are kept.
  template <typename OnLine>
  void Feed(std::string_view data, OnLine&& on_line) {
    size_t start = 0;
    for (size_t i = 0; i < data.size(); ++i) {
      char c = data[i];
      if (c != '\r' && c != '\n') continue;
      if (!pending_.empty()) {
        pending_.append(data.data() + start, i - start);
        on_line(std::string_view(pending_));
        pending_.clear();
      } else if (i > start) {
        on_line(data.substr(start, i - start));
      }
      start = i + 1;
    }
    pending_.append(data.data() + start, data.size() - start);
  }

  // The bytes after the last line end: a line whose end never came (the
  // receiver stopped in the middle of a write, or is still writing).
  std::string_view Rest() const { return pending_; }
  void Clear() { pending_.clear(); }

 private:
  std::string pending_;
};
