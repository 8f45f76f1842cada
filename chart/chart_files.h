#pragma once
// The disk side of the chart: reading a log into the collector and writing
// the page. Names are taken with the platform's separators (NativePath).
// Each returns an error number: 0, 2 (cannot open or create), 3 (a read or
// write failed).

#include <cstdint>
#include <string>

#include "chart/chart_table.h"

// Feeds every line of the file to collector, and its unfinished last line
// (if any) as a cut line.
int32_t ReadLogFile(const std::string& name, ChartCollector* collector);

// Writes page as the whole file name, replacing an existing one. After a
// failure nothing half-written is left under that name.
int32_t WritePageFile(const std::string& name, const std::string& page);

// Whether both names lead to the same existing file (platform file
// identity, in chart_files_posix.cpp / chart_files_win32.cpp).
bool SameExistingFile(const std::string& a, const std::string& b);
