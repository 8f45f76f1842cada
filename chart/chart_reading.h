#pragma once
// The chart's reading of receiver logs, as a library for any program that
// reads them (link the CMake target chart_reading; it needs nothing of the
// page, the files or main()):
//
//   LineSplitter splitter;                      // chart/record_reader.h
//   SeriesNamer namer(NumberFormat{decimal_comma}, FieldSelectors("temp,hum"));
//   splitter.Feed(bytes, [&](std::string_view line) {
//     RecordLine record = ReadRecordLine(line, delimiter);  // "\t", ", ", ...
//     if (record.kind == LineKind::RunEnd) { ... record.exit_code ... }
//     RecordValues values = namer.Read(record.data);
//     for (size_t i = 0; i < values.count; ++i) {
//       const SeriesInfo& series = namer.Series()[values.values[i].series];
//       ... series.name, series.unit, values.values[i].value ...
//     }
//   });
//
// - chart/record_reader.h: lines, the date and time in front of a record
//   (as wall-clock seconds, chart/wall_clock.h), closing lines of runs.
// - chart/number_reading.h: the numbers of a text as instruments write
//   them: a sign apart from its digits, a decimal comma, a name before and
//   a unit after each, too large numbers flagged.
// - chart/series_naming.h: which series each number belongs to and its
//   name: CSV header, name=value / name:value, or "field N"; selection by
//   position or name.
// All of it is pure: no files, no clock, no global state.

#include "chart/number_reading.h"
#include "chart/record_reader.h"
#include "chart/series_naming.h"
#include "chart/wall_clock.h"
