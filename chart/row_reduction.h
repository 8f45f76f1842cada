#pragma once
// The rows a chart draws, gathered in one pass in bounded memory. Up to a
// threshold of readings every row is kept as it is; past it the x range is
// cut into buckets about one pixel wide, and of each bucket only each
// series' first, lowest, highest and last value are kept, so that no spike
// disappears and the curve looks as the full one would. Buckets are made
// twice as wide whenever the range outgrows them, so however long the log,
// the memory is that of the buckets. Pure: no files, no clock.

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "chart/series_naming.h"

// Buckets across the x range at most (about the plot width of a wide
// screen); at least half as many once the range is filled.
constexpr size_t kReductionBuckets = 2500;
// Up to this many readings every row is kept: the most rows a one-series
// chart keeps after reduction, so reducing never adds rows.
constexpr size_t kReductionThreshold = 4 * kReductionBuckets;

// The drawn rows: x ascending, values row-major (series per row, NaN: no
// value), break 1 for a row that breaks every curve (a run's end, a pause).
struct ReducedRows {
  size_t series = 0;
  std::vector<double> x;
  std::vector<double> values;
  std::vector<uint8_t> breaks;
  bool reduced = false;
  uint64_t pauses = 0;  // breaks added for pauses longer than the limit
};

class RowReducer {
 public:
  explicit RowReducer(size_t threshold = kReductionThreshold, size_t buckets = kReductionBuckets);

  // A reading at x: values[0..count) of series below kMaxSeries.
  void AddReading(double x, const SeriesValue* values, size_t count);
  // A break of every curve at x (a run's end). Breaks in a row are one.
  void AddBreak(double x);

  // The rows in x order (rows of equal x in the order added). When
  // pause_limit is above 0, a step from one reading to the next longer
  // than it is broken too (in a reduced table: a step between buckets).
  ReducedRows Rows(size_t series, double pause_limit) const;

  uint64_t Readings() const { return readings_; }

 private:
  struct RawRow {
    double x;
    uint64_t order;
    bool is_break;
    double values[kMaxSeries];
  };
  struct Pick {
    double x = 0;
    uint64_t order = 0;
    double value = 0;
  };
  struct SeriesPicks {
    bool any = false;
    Pick first, low, high, last;
  };
  struct Bucket {
    bool any_reading = false;
    double low_x = 0, high_x = 0;  // of its readings
    SeriesPicks picks[kMaxSeries];
    bool any_break = false;
    Pick first_break, last_break;  // only x and order used
  };

  void StartBuckets();
  void AddToBuckets(const RawRow& row);
  void Widen();
  static void Merge(const Bucket& from, Bucket* into);
  int64_t BucketIndex(double x) const;

  size_t threshold_;
  size_t buckets_wanted_;
  uint64_t readings_ = 0;
  uint64_t order_ = 0;
  bool last_was_break_ = false;
  std::vector<RawRow> raw_;
  bool bucketed_ = false;
  double width_ = 1;
  std::map<int64_t, Bucket> buckets_;
};
