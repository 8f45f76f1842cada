#pragma once
// Turns the records that the log follower hands out into what an open live
// page adds: a row (x and one value or null per series) or a run's end, as
// JSON for the events. Records are read as the offline chart reads them
// (chart/chart_reading.h): the same numbers, series and units. The history
// (live/live_history.h) takes every line for pages opened later. Pure.
//
// x is the record's date and time while every reading has them, else the
// record's number; when the first reading without them comes, the axis
// changes for good and Read says so (open pages must load again). Readings
// of one logged second are not spread across it as on a loaded page: that
// needs the second's end, and a live row must go out at once.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "chart/chart_reading.h"
#include "chart/chart_table.h"
#include "live/event_id.h"
#include "live/live_history.h"

// One thing a page draws, with the place of the record it came from.
struct LiveItem {
  RecordPlace place;
  std::string row;  // "[x,v1,v2...]"; a run's end gives a row of nulls (a break)
  std::string end;  // "{"x":x,"code":N,"time":"..."}" for a run's end, else empty
};

class LiveReader {
 public:
  explicit LiveReader(const ChartSettings& settings);

  enum class Result {
    Nothing,      // nothing to add (no value, another record, a header)
    Item,         // *item is filled
    AxisChanged,  // the x axis is now the record number: pages load again
  };
  // One whole record (without its line end); the history takes it too.
  Result Read(std::string_view text, const RecordPlace& place, LiveHistory* history,
              LiveItem* item);

  bool TimeAxis() const { return time_axis_; }

 private:
  ChartSettings settings_;
  SeriesNamer namer_;
  bool time_axis_ = true;
  uint64_t records_ = 0;  // records read (the record axis' x)
};
