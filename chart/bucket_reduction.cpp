// First, minimum, maximum and last of each series per bucket.

#include "chart/bucket_reduction.h"

#include <algorithm>
#include <cmath>

namespace {

// Row numbers, not values, of one series' picks in the current bucket; the four mean nothing until
// any is set.
struct SeriesPick {
  size_t first = 0, last = 0, low = 0, high = 0;
  bool any = false;
};

}  // namespace

std::vector<size_t> ReducedRows(const ChartTable& table, size_t buckets) {
  const size_t rows = table.Rows();
  std::vector<size_t> kept;
  if (rows == 0) return kept;
  if (buckets == 0) {
    kept.resize(rows);
    for (size_t i = 0; i < rows; ++i) kept[i] = i;
    return kept;
  }
  const double low_x = table.x.front();
  const double span = table.x.back() - low_x;
  auto bucket_of = [&](size_t row) -> size_t {
    // With one row, or every row at the same x, the span is 0 and cannot be divided by, so all go
    // to bucket 0.
    if (!(span > 0)) return 0;
    double at = std::floor((table.x[row] - low_x) / span * static_cast<double>(buckets));
    // The last row lands exactly on the upper edge: for x from 0 to 100 and 10 buckets, 100 gives
    // 10, which is put in bucket 9.
    return at >= static_cast<double>(buckets) ? buckets - 1 : static_cast<size_t>(at);
  };

  std::vector<SeriesPick> picks(table.series);
  std::vector<size_t> group;  // the picked rows of the current bucket
  auto flush = [&]() {
    group.clear();
    for (SeriesPick& pick : picks) {
      if (!pick.any) continue;
      group.insert(group.end(), {pick.first, pick.low, pick.high, pick.last});
      pick = SeriesPick();
    }
    std::sort(group.begin(), group.end());
    // One row can be picked several times, by several series or as both first and lowest: picks 7,
    // 7, 9, 12 keep rows 7, 9 and 12.
    group.erase(std::unique(group.begin(), group.end()), group.end());
    kept.insert(kept.end(), group.begin(), group.end());
  };

  size_t current = bucket_of(0);
  for (size_t row = 0; row < rows; ++row) {
    if (table.gap[row]) {
      // The picks before the break go out first, which keeps the list ascending; rows after it
      // start fresh picks even when they fall in the same bucket.
      flush();
      kept.push_back(row);
      continue;
    }
    size_t bucket = bucket_of(row);
    if (bucket != current) {
      flush();
      current = bucket;
    }
    for (size_t s = 0; s < table.series; ++s) {
      double v = table.Value(row, s);
      if (std::isnan(v)) continue;
      SeriesPick& pick = picks[s];
      if (!pick.any) {
        pick.any = true;
        pick.first = pick.last = pick.low = pick.high = row;
        continue;
      }
      pick.last = row;
      if (v < table.Value(pick.low, s)) pick.low = row;
      if (v > table.Value(pick.high, s)) pick.high = row;
    }
  }
  // No later row closes the last bucket, so it is flushed here.
  flush();
  return kept;
}

ChartTable ReduceIfLarge(ChartTable table, size_t threshold, size_t buckets) {
  if (table.readings <= threshold) return table;
  std::vector<size_t> kept = ReducedRows(table, buckets);
  std::vector<double> x;
  std::vector<double> values;
  std::vector<uint8_t> gap;
  x.reserve(kept.size());
  gap.reserve(kept.size());
  values.reserve(kept.size() * table.series);
  for (size_t row : kept) {
    x.push_back(table.x[row]);
    gap.push_back(table.gap[row]);
    for (size_t s = 0; s < table.series; ++s) values.push_back(table.Value(row, s));
  }
  // Only the per-row columns are replaced; the counts go on describing the whole table.
  table.x.swap(x);
  table.values.swap(values);
  table.gap.swap(gap);
  table.reduced = true;
  return table;
}
