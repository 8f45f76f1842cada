#pragma once
// Gathers the lines of one or more logs, in order, into the table a chart
// draws: one row per reading, a break row after each run's end, and the
// counts the page reports. Pure: it is fed text, it reads no files.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "chart/record_reader.h"
#include "chart/series_naming.h"

struct RunEndMark {
  double x = 0;  // where the run ended, on the chart's x axis
  int32_t exit_code = 0;
  int64_t seconds = 0;  // wall-clock time of the closing line
};

struct ChartTable {
  // x is the wall-clock time in seconds (chart/wall_clock.h) when every
  // reading is dated, else the record number (1 for the first record).
  bool time_axis = false;
  size_t series = 0;          // value columns per row
  std::vector<SeriesInfo> series_info;  // one per column: name and unit
  std::vector<double> x;      // one per row, in ascending order
  std::vector<double> values; // row-major, series per row; NaN: no value
  std::vector<uint8_t> gap;   // 1: a break row (no values) after a run's end
  std::vector<RunEndMark> run_ends;

  // Counts over all lines read; they stay exact when rows are reduced.
  uint64_t records = 0;        // every record line (not closing lines)
  uint64_t readings = 0;       // records with a value drawn
  uint64_t without_value = 0;  // records with no number (or no --field one)
  uint64_t cut_lines = 0;      // last lines of a file without a line end
  uint64_t undated = 0;        // readings without date and time
  uint64_t more_numbers = 0;   // readings with numbers of series beyond kMaxSeries
  uint64_t unusable = 0;       // numbers too large or too small for a double
  uint64_t header_lines = 0;   // CSV header lines (names, no values)
  bool reduced = false;        // rows were reduced (chart/bucket_reduction.h)
  // Time range of every dated line; has_time false when none was dated.
  bool has_time = false;
  int64_t first_seconds = 0;
  int64_t last_seconds = 0;

  size_t Rows() const { return x.size(); }
  double Value(size_t row, size_t column) const { return values[row * series + column]; }
};

class ChartCollector {
 public:
  // delimiter: the log's DELIMITER as the receiver stores it; format and
  // selectors: how numbers are read and which series are kept
  // (chart/series_naming.h).
  explicit ChartCollector(std::string delimiter, NumberFormat format = NumberFormat(),
                          std::vector<std::string> selectors = {});

  // One complete line of a log, in file order; the files in their order.
  void AddLine(std::string_view line);
  // The last line of a file that has no line end: the receiver stopped
  // while writing it (or writes it still), so it is counted, not drawn.
  void AddCutLine(std::string_view line);

  // The table of every line so far, sorted by x (stable: lines with the
  // same time keep their order).
  ChartTable Table() const;

 private:
  struct Reading {
    int64_t seconds;
    uint64_t record;
    bool dated;
    size_t first;  // index of its first value in values_
    size_t count;
  };
  struct RunEnd {
    int64_t seconds;
    uint64_t records_before;
    int32_t exit_code;
  };

  std::string delimiter_;
  SeriesNamer namer_;
  std::vector<Reading> readings_;
  std::vector<double> values_;
  std::vector<RunEnd> run_ends_;
  ChartTable counts_;  // only the counts and the time range are kept here
  size_t series_ = 0;
};
