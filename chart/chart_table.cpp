// The chart's table: readings and run ends in x order.

#include "chart/chart_table.h"

#include <algorithm>
#include <limits>

namespace {

constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();

void NoteTime(ChartTable* table, int64_t seconds) {
  if (!table->has_time) {
    table->has_time = true;
    table->first_seconds = table->last_seconds = seconds;
    return;
  }
  table->first_seconds = std::min(table->first_seconds, seconds);
  table->last_seconds = std::max(table->last_seconds, seconds);
}

}  // namespace

ChartCollector::ChartCollector(std::string delimiter, NumberFormat format,
                               std::vector<std::string> selectors)
    : delimiter_(std::move(delimiter)), namer_(format, std::move(selectors)) {}

void ChartCollector::AddLine(std::string_view line) {
  RecordLine record = ReadRecordLine(line, delimiter_);
  if (record.kind == LineKind::RunEnd) {
    run_ends_.push_back({record.seconds, counts_.records, record.exit_code});
    NoteTime(&counts_, record.seconds);
    return;
  }
  ++counts_.records;
  if (record.dated) NoteTime(&counts_, record.seconds);
  RecordValues values = namer_.Read(record.data);
  counts_.unusable += values.unusable;
  if (values.header) ++counts_.header_lines;
  if (values.count == 0) {
    if (!values.header) ++counts_.without_value;
    return;
  }
  ++counts_.readings;
  if (!record.dated) ++counts_.undated;
  if (values.more_series) ++counts_.more_numbers;
  readings_.push_back({record.seconds, counts_.records, record.dated, values_.size(), 0});
  size_t width = namer_.Series().size();
  values_.insert(values_.end(), width, kNoValue);
  for (size_t i = 0; i < values.count; ++i) {
    const SeriesValue& v = values.values[i];
    if (v.usable) values_[readings_.back().first + v.series] = v.value;
  }
  readings_.back().count = width;
  series_ = std::max(series_, width);
}

void ChartCollector::AddCutLine(std::string_view line) {
  if (!line.empty()) ++counts_.cut_lines;
}

ChartTable ChartCollector::Table() const {
  ChartTable table = counts_;
  table.time_axis = !readings_.empty() && counts_.undated == 0;
  table.series = series_;
  table.series_info = namer_.Series();
  table.series_info.resize(series_);

  // Every row with its x, in file order: readings, and a break row at each
  // run's end. Sorting by time keeps that order among equal times.
  struct Entry {
    double x;
    size_t reading;  // index into readings_, or npos for a break row
  };
  constexpr size_t kBreak = static_cast<size_t>(-1);
  std::vector<Entry> entries;
  entries.reserve(readings_.size() + run_ends_.size());
  size_t next_end = 0;
  auto add_ends_before = [&](uint64_t record) {
    while (next_end < run_ends_.size() && run_ends_[next_end].records_before < record) {
      const RunEnd& end = run_ends_[next_end++];
      double x = table.time_axis ? static_cast<double>(end.seconds)
                                 : static_cast<double>(end.records_before) + 0.5;
      entries.push_back({x, kBreak});
      table.run_ends.push_back({x, end.exit_code, end.seconds});
    }
  };
  for (size_t i = 0; i < readings_.size(); ++i) {
    add_ends_before(readings_[i].record);
    double x = table.time_axis ? static_cast<double>(readings_[i].seconds)
                               : static_cast<double>(readings_[i].record);
    entries.push_back({x, i});
  }
  add_ends_before(std::numeric_limits<uint64_t>::max());
  if (table.time_axis) {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.x < b.x; });
    std::stable_sort(table.run_ends.begin(), table.run_ends.end(),
                     [](const RunEndMark& a, const RunEndMark& b) { return a.x < b.x; });
  }

  table.x.reserve(entries.size());
  table.gap.reserve(entries.size());
  table.values.reserve(entries.size() * series_);
  for (const Entry& entry : entries) {
    table.x.push_back(entry.x);
    if (entry.reading == kBreak) {
      table.gap.push_back(1);
      table.values.insert(table.values.end(), series_, kNoValue);
      continue;
    }
    table.gap.push_back(0);
    const Reading& reading = readings_[entry.reading];
    for (size_t s = 0; s < series_; ++s) {
      table.values.push_back(s < reading.count ? values_[reading.first + s] : kNoValue);
    }
  }
  return table;
}
