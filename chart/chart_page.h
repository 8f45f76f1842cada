#pragma once
// The chart page: one HTML file holding the chart library, the page's own
// script and the table as JSON, so that it opens in any browser with no
// network and nothing beside it. Pure: the same table gives the same bytes
// on every platform.
//
// The page's numbers stand in one place, for people and programs alike:
//   <script type="application/json" id="chart-data">{...}</script>
// an object with
//   "title":    the page's title;
//   "x":        "time" (x is wall-clock seconds since 1970-01-01 00:00:00
//               of the clock the log was written by, readings of one logged
//               second spread evenly across it) or "record" (x is the
//               record number);
//   "series":   [{"name": "temp", "unit": "C", "axis": 1}, ...], axis 1 the
//               left y axis, 2 the right;
//   "rows":     [[x, value or null per series], ...] in x order; a row of
//               nulls alone breaks every curve (a run's end, a pause);
//   "run_ends": [{"x": x, "code": exit code, "time": "yyyy-mm-dd hh:mm:ss"}];
//   "summary":  the line of counts the page shows.
// The page script draws whatever block it finds, so another program can
// make the same page from a block of its own (ChartPageWith).

#include <string>
#include <vector>

#include "chart/chart_table.h"

struct PageSource {
  std::string name;                // the INI file as named, or the first log
  std::vector<std::string> files;  // the logs read, as named
};

// The page's title: name, time range (when any line was dated) and record
// count, e.g. "lab.ini: 2026-12-24 05:00:00 to 2026-12-24 06:00:00, 400 records".
std::string PageTitle(const ChartTable& table, const PageSource& source);

// The line of counts under the title.
std::string PageSummary(const ChartTable& table, const PageSource& source);

// The data block's JSON (without the script element). axes: 1 or 2 per
// series (chart/axis_choice.h).
std::string ChartDataJson(const ChartTable& table, const std::string& title,
                          const std::string& summary, const std::vector<int>& axes);

// The whole page for a data block.
std::string ChartPageWith(const std::string& title, const std::string& data_json);
// The whole page for a table.
std::string ChartPage(const ChartTable& table, const PageSource& source, const std::vector<int>& axes);

// The same rows as CSV: a header line ("time" or "record", then the series
// names with their units), then one line per row; time as logged, with the
// fraction of its second when readings shared one; an empty cell for no
// value, and a line of empty cells for a break. CR LF line ends.
std::string ChartCsv(const ChartTable& table);
