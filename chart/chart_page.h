#pragma once
// The chart page: one HTML file holding the chart library, the page's own
// script and the table as JSON, so that it opens in any browser with no
// network and nothing beside it. Pure: the same table gives the same bytes
// on every platform.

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

// The whole page. The table should be reduced first (ReduceIfLarge).
std::string ChartPage(const ChartTable& table, const PageSource& source);
