#pragma once
// Makes a long table drawable: the x range is cut into buckets about one
// pixel wide, and of each bucket only the rows that hold a series' first,
// lowest, highest or last value are kept, so that no spike disappears and
// the drawn curve looks as the full one would. Pure.

#include <cstddef>
#include <vector>

#include "chart/chart_table.h"

// Buckets across the x range: about the plot width of a wide screen.
constexpr size_t kReductionBuckets = 2500;
// Tables with more readings than this are reduced. It is the most rows a
// one-series table keeps after reduction, so reducing never adds rows.
constexpr size_t kReductionThreshold = 4 * kReductionBuckets;

// Indices of the rows to keep, ascending: in each bucket, and separately on
// each side of a break row, the rows with each series' first, minimum, maximum
// and last value (the earliest row on ties); every break row. buckets 0 keeps
// every row.
std::vector<size_t> ReducedRows(const ChartTable& table, size_t buckets);

// The table itself when it has at most threshold readings, else a table of
// the ReducedRows with reduced set; counts and run ends are unchanged.
ChartTable ReduceIfLarge(ChartTable table, size_t threshold = kReductionThreshold,
                         size_t buckets = kReductionBuckets);
