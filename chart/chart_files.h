#pragma once
// The disk side of the chart: reading a log into the collector, writing the
// page (or the CSV), and telling files apart, all through the disk seam
// (files/disk.h), so that long names work on Windows as the receiver's do
// and tests run on the fake disk. Names are taken with the platform's
// separators (NativePath). Each returns an error number: 0, 2 (cannot
// open or create), 3 (a read or write failed).

#include <cstdint>
#include <string>

#include "chart/chart_table.h"

// Feeds every line of the file to collector, and its unfinished last line
// (if any) as a cut line.
int32_t ReadLogFile(const std::string& name, ChartCollector* collector);

// Writes text as the whole file name, replacing an existing one. After a
// failure nothing half-written is left under that name.
int32_t WriteWholeFile(const std::string& name, const std::string& text);

// Whether both names lead to the same existing file.
bool SameExistingFile(const std::string& a, const std::string& b);

// The folder a service run of the receiver works in (and so where its
// relative FILESTR names are), with its separator; empty where there is
// none (chart_files_posix.cpp, chart_files_win32.cpp).
std::string ServiceLogFolder();
