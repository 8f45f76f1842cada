#pragma once
// Gathers the lines of one or more logs, in order and in one pass, into the
// table a chart draws: the rows (chart/row_reduction.h), the run ends and
// the counts the page reports. Memory is bounded by the page, not by the
// logs. Pure: it is fed text, it reads no files.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "chart/record_reader.h"
#include "chart/row_reduction.h"
#include "chart/series_naming.h"

// The most run ends marked on a page; beyond it the last one replaces the
// one before, so the last run end is always marked.
constexpr size_t kMostRunEndMarks = 2000;

struct RunEndMark {
  double x = 0;  // where the run ended, on the chart's x axis
  int32_t exit_code = 0;
  int64_t seconds = 0;  // wall-clock time of the closing line
};

struct ChartSettings {
  std::string delimiter = "\t";  // the log's DELIMITER as the receiver stores it
  NumberFormat format;
  std::vector<std::string> selectors;  // chart/series_naming.h; empty: all
  std::string match;                   // only records containing it; empty: all
  // Only records (and run ends) dated within [from, to], as wall-clock seconds.
  bool has_from = false, has_to = false;
  int64_t from = 0, to = 0;
  // A pause between readings longer than this breaks the curve; negative:
  // kPauseFactor times the median interval; 0: never.
  double pause = -1;
};

// The default pause that breaks a curve, in median intervals.
constexpr double kPauseFactor = 10;

struct ChartTable {
  // x is the wall-clock time in seconds (chart/wall_clock.h) when every
  // reading is dated, else the record number (1 for the first record).
  // Readings that share a logged second are spread evenly across it.
  bool time_axis = false;
  size_t series = 0;                    // value columns per row
  std::vector<SeriesInfo> series_info;  // one per column: name and unit
  // Each series' lowest and highest value (NaN when it has none).
  std::vector<double> low, high;
  std::vector<double> x;       // one per row, in ascending order
  std::vector<double> values;  // row-major, series per row; NaN: no value
  std::vector<uint8_t> gap;    // 1: a break row (no values): a run's end or a pause
  std::vector<RunEndMark> run_ends;

  // Counts over all lines read; they stay exact when rows are reduced.
  uint64_t records = 0;        // every record line (not closing lines)
  uint64_t readings = 0;       // records with a value drawn
  uint64_t without_value = 0;  // records with no number (or no selected one)
  uint64_t cut_lines = 0;      // last lines of a file without a line end
  uint64_t undated = 0;        // readings without date and time
  uint64_t more_numbers = 0;   // readings with numbers of series beyond kMaxSeries
  uint64_t unusable = 0;       // numbers too large or too small for a double
  uint64_t header_lines = 0;   // CSV header lines (names, no values)
  uint64_t not_matching = 0;   // records without the --match text
  uint64_t outside_range = 0;  // records outside --from / --to (or undated then)
  uint64_t run_ends_seen = 0;  // closing lines within the range
  uint64_t pauses = 0;         // curves broken at a pause
  double pause_limit = 0;      // the pause that broke them, seconds; 0: none
  bool reduced = false;        // rows were reduced (chart/row_reduction.h)
  // Time range of every dated line; has_time false when none was dated.
  bool has_time = false;
  int64_t first_seconds = 0;
  int64_t last_seconds = 0;

  size_t Rows() const { return x.size(); }
  double Value(size_t row, size_t column) const { return values[row * series + column]; }
};

class ChartCollector {
 public:
  explicit ChartCollector(ChartSettings settings, size_t threshold = kReductionThreshold,
                          size_t buckets = kReductionBuckets);
  // The logs' delimiter alone, every series, every record.
  explicit ChartCollector(std::string delimiter);

  // One complete line of a log, in file order; the files in their order.
  void AddLine(std::string_view line);
  // The last line of a file that has no line end: the receiver stopped
  // while writing it (or writes it still), so it is counted, not drawn.
  void AddCutLine(std::string_view line);

  // The table of every line so far.
  ChartTable Table();

 private:
  struct Pending {
    uint64_t record;
    size_t count;
    SeriesValue values[kMaxSeries];
  };

  void AddReading(const RecordLine& record, const RecordValues& values);
  void AddRunEnd(const RecordLine& record);
  // The readings of the logged second gathered so far, spread across it.
  void FlushSecond();
  void PlaceTimed(double x, const Pending& pending);
  double MedianInterval() const;

  ChartSettings settings_;
  SeriesNamer namer_;
  ChartTable counts_;  // the counts and time range; rows come from the reducers
  RowReducer by_time_;
  RowReducer by_record_;
  bool time_axis_ = true;
  std::vector<Pending> second_;  // readings of the current logged second
  int64_t second_at_ = 0;
  size_t second_spilled_ = 0;  // readings of this second placed already
  bool have_last_x_ = false;
  double last_x_ = 0;
  std::vector<uint64_t> intervals_;  // histogram of the steps between readings
  struct RunEnd {
    int64_t seconds;
    double time_x;
    double record_x;
    int32_t exit_code;
  };
  std::vector<RunEnd> ends_;
};
