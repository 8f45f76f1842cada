#pragma once
// Gives each number of a record its series: the series are named from the
// lines themselves, in this order of preference:
//   1. a CSV header: the first record, before any reading, made only of
//      names (at least two, separated by TAB, ; or ,): "time_ms,temp,hum".
//      Later records are cut into columns at the same separator, and the
//      first number of column N belongs to the header's N-th name;
//   2. the name of a pair: "T=21.5", "temp:21.5", "T1: 21.5 C";
//   3. the number's position: "field 3" (the third number of the record,
//      or the third column under a header).
// A unit right after a number (chart/number_reading.h) is the series' unit;
// the first one seen is kept.
//
// A selection (the chart's --field) keeps only some series, in the order
// given: a whole number N picks the N-th number (or column), any other text
// the series of that name (letter case ignored). Without a selection every
// series is kept in the order first seen, up to a limit.
//
// Not thread-safe; one namer reads one stream of records in order.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "chart/number_reading.h"

// Whether two series names are the same, letter case ignored (ASCII only,
// as the receiver logs nothing else).
bool SameSeriesName(std::string_view a, std::string_view b);

// The most series a chart draws.
constexpr size_t kMaxSeries = 8;

struct SeriesInfo {
  std::string name;
  std::string unit;  // empty: none seen
};

struct SeriesValue {
  size_t series = 0;  // index into SeriesNamer::Series()
  double value = 0;
  bool usable = false;  // false: too large or too small for a double
};

struct RecordValues {
  bool header = false;  // the record was the CSV header: no values
  size_t count = 0;     // values[0..count)
  SeriesValue values[kMaxSeries];
  bool more_series = false;  // numbers of series beyond the limit were left out
  size_t unusable = 0;       // numbers too large or too small (among all read)
};

// Splits a --field list ("2,7", "temp,hum") into its selectors; empty
// items are dropped.
std::vector<std::string> FieldSelectors(std::string_view list);

// Whether a selector is a whole number (a position) and which.
bool SelectorPosition(std::string_view selector, size_t* position);

class SeriesNamer {
 public:
  // selectors: the series to keep, in order (empty: all). At most
  // kMaxSeries are used.
  explicit SeriesNamer(NumberFormat format, std::vector<std::string> selectors = {});

  // The values of one record's data text (after date and time).
  RecordValues Read(std::string_view data);

  // Every series so far; with a selection, one per selector from the
  // start, named "field N" or as selected until the data names it.
  const std::vector<SeriesInfo>& Series() const { return series_; }
  // The CSV header's names, when a header was found.
  const std::vector<std::string>& HeaderNames() const { return header_; }

 private:
  bool TakeHeader(std::string_view data);
  // The series for a number at position (1-based) with that name; false
  // when it is not kept.
  bool SeriesFor(size_t position, std::string_view name, std::string_view unit, size_t* index);
  void Add(RecordValues* values, size_t position, std::string_view name, const ReadNumber& number);

  NumberFormat format_;
  std::vector<std::string> selectors_;
  std::vector<size_t> selector_positions_;  // 0: a name selector
  std::vector<bool> named_;                 // a selected series has its name from the data
  std::vector<SeriesInfo> series_;
  std::vector<std::string> keys_;  // without a selection: the key of each series
  std::vector<std::string> header_;
  char separator_ = 0;
  bool any_reading_ = false;
};
