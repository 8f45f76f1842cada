// The chart's table in one pass: readings spread across their logged
// second, run ends, pauses from the median interval, and the counts.

#include "chart/chart_table.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();
// The most readings of one logged second spread across it; more (a flood)
// stack at the second's last position.
constexpr size_t kMostPerSecond = 4096;
// Steps between readings are counted in bins of an eighth of an octave
// from 2^-20 s (about a microsecond) to 2^40 s.
constexpr int kBinsPerOctave = 8;
constexpr int kLowestOctave = -20;
constexpr int kOctaves = 60;

// The first dated line sets both ends, so the zeros the fields start with never enter the range.
// Later lines may come in any time order.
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

// The names and number of series are known only as lines are read, so low and high start at
// kMaxSeries columns of NaN and Table() cuts its copy to the series found. namer_ reads settings_,
// not the moved-from parameter, which needs settings_ to be declared before it.
ChartCollector::ChartCollector(ChartSettings settings, size_t threshold, size_t buckets)
    : settings_(std::move(settings)),
      namer_(settings_.format, settings_.selectors),
      by_time_(threshold, buckets),
      by_record_(threshold, buckets),
      intervals_(kOctaves * kBinsPerOctave, 0) {
  counts_.low.assign(kMaxSeries, kNoValue);
  counts_.high.assign(kMaxSeries, kNoValue);
}

ChartCollector::ChartCollector(std::string delimiter)
    : ChartCollector([&delimiter] {
        ChartSettings settings;
        settings.delimiter = std::move(delimiter);
        return settings;
      }()) {}

void ChartCollector::AddLine(std::string_view line) {
  RecordLine record = ReadRecordLine(line, settings_.delimiter);
  bool ranged = settings_.has_from || settings_.has_to;
  // An undated record is never in range, so one limit is enough to drop it.
  bool in_range = record.dated && (!settings_.has_from || record.seconds >= settings_.from) &&
                  (!settings_.has_to || record.seconds <= settings_.to);
  // Run ends leave here: the match text does not filter them and they are not counted as records.
  if (record.kind == LineKind::RunEnd) {
    if (!ranged || in_range) AddRunEnd(record);
    return;
  }
  if (ranged && !in_range) {
    ++counts_.outside_range;
    return;
  }
  if (!settings_.match.empty() && record.data.find(settings_.match) == std::string_view::npos) {
    ++counts_.not_matching;
    return;
  }
  // This count is also the x of the record axis. Header lines and records without a value advance
  // it too, so the rows' record numbers can have holes.
  ++counts_.records;
  if (record.dated) NoteTime(&counts_, record.seconds);
  RecordValues values = namer_.Read(record.data);
  counts_.unusable += values.unusable;
  if (values.header) {
    ++counts_.header_lines;
    return;
  }
  size_t usable = 0;
  for (size_t i = 0; i < values.count; ++i) usable += values.values[i].usable ? 1 : 0;
  if (usable == 0) {
    // Only numbers too large to draw: counted as reading errors alone.
    if (values.count == 0) ++counts_.without_value;
    return;
  }
  AddReading(record, values);
}

void ChartCollector::AddCutLine(std::string_view line) {
  if (!line.empty()) ++counts_.cut_lines;
}

// Feeds both axes, because only the end of the logs tells whether every reading was dated. The
// record axis gets each reading at once; the time axis waits until the logged second is complete,
// since the spacing depends on how many readings share it.
void ChartCollector::AddReading(const RecordLine& record, const RecordValues& values) {
  ++counts_.readings;
  if (values.more_series) ++counts_.more_numbers;
  for (size_t i = 0; i < values.count; ++i) {
    const SeriesValue& v = values.values[i];
    if (!v.usable) continue;
    double& low = counts_.low[v.series];
    double& high = counts_.high[v.series];
    if (std::isnan(low) || v.value < low) low = v.value;
    if (std::isnan(high) || v.value > high) high = v.value;
  }
  by_record_.AddReading(static_cast<double>(counts_.records), values.values, values.count);
  if (!record.dated) {
    ++counts_.undated;
    if (time_axis_) {
      // Times and record numbers do not mix: the record axis alone from now.
      time_axis_ = false;
      second_.clear();
      by_time_ = RowReducer(0, 2);
    }
    return;
  }
  if (!time_axis_) return;
  Pending pending;
  pending.record = counts_.records;
  pending.count = values.count;
  std::copy(values.values, values.values + values.count, pending.values);
  // After a spill second_ is empty, so the spill count must also trigger the flush; that flush
  // places nothing and only resets the count for the new second.
  if ((!second_.empty() || second_spilled_ > 0) && record.seconds != second_at_) FlushSecond();
  second_at_ = record.seconds;
  if (second_spilled_ > 0) {
    PlaceTimed(static_cast<double>(second_at_) +
                   static_cast<double>(kMostPerSecond - 1) / kMostPerSecond,
               pending);
    return;
  }
  second_.push_back(pending);
  if (second_.size() == kMostPerSecond) {
    FlushSecond();
    // Set after the flush, which clears it. Further readings of this second then go to second +
    // 4095/4096, where the flush put its last one.
    second_spilled_ = kMostPerSecond;
  }
}

// Four readings logged in second 100 land at 100, 100.25, 100.5 and 100.75.
void ChartCollector::FlushSecond() {
  const size_t n = second_.size();
  for (size_t i = 0; i < n; ++i) {
    PlaceTimed(static_cast<double>(second_at_) + static_cast<double>(i) / static_cast<double>(n),
               second_[i]);
  }
  second_.clear();
  second_spilled_ = 0;
}

void ChartCollector::PlaceTimed(double x, const Pending& pending) {
  // Only forward steps are counted: stacked readings and a clock set back have no usable
  // logarithm. A step of 0.25 s gives log2 -2, times 8 is -16, less -160 is bin 144.
  if (have_last_x_ && x > last_x_) {
    int bin = static_cast<int>(std::floor(std::log2(x - last_x_) * kBinsPerOctave)) -
              kLowestOctave * kBinsPerOctave;
    bin = std::max(0, std::min(bin, static_cast<int>(intervals_.size()) - 1));
    ++intervals_[static_cast<size_t>(bin)];
  }
  have_last_x_ = true;
  last_x_ = x;
  by_time_.AddReading(x, pending.values, pending.count);
}

void ChartCollector::AddRunEnd(const RecordLine& record) {
  // The waiting readings belong before the break, and last_x_ must be theirs for the comparison
  // below.
  FlushSecond();
  NoteTime(&counts_, record.seconds);
  ++counts_.run_ends_seen;
  double time_x = static_cast<double>(record.seconds);
  // A closing line has whole seconds only: after a reading placed at 100.5, an end logged at 100
  // moves to 100.5. On the record axis the half puts it between two records.
  if (have_last_x_) time_x = std::max(time_x, last_x_);
  double record_x = static_cast<double>(counts_.records) + 0.5;
  // The step across a restart is no interval of the instrument's.
  have_last_x_ = false;
  if (time_axis_) by_time_.AddBreak(time_x);
  by_record_.AddBreak(record_x);
  RunEnd end{record.seconds, time_x, record_x, record.exit_code};
  if (ends_.size() < kMostRunEndMarks) {
    ends_.push_back(end);
  } else {
    ends_.back() = end;
  }
}

// Walks the histogram to the bin that holds the middle step and returns that bin's centre, so the
// result is approximate: steps of 0.25 s (bin 144) give 2^-1.9375, about 0.26 s. Without any step
// it is 0, which leaves the default pause limit at 0.
double ChartCollector::MedianInterval() const {
  uint64_t total = 0;
  for (uint64_t count : intervals_) total += count;
  if (total == 0) return 0;
  uint64_t seen = 0;
  for (size_t bin = 0; bin < intervals_.size(); ++bin) {
    seen += intervals_[bin];
    if (2 * seen >= total) {
      double octave = (static_cast<double>(bin) + 0.5) / kBinsPerOctave + kLowestOctave;
      return std::exp2(octave);
    }
  }
  return 0;
}

ChartTable ChartCollector::Table() {
  FlushSecond();
  // A copy, so that counts_ keeps its full-width low and high for lines added after this call.
  ChartTable table = counts_;
  table.time_axis = time_axis_ && counts_.readings > 0;
  table.series_info = namer_.Series();
  table.series = table.series_info.size();
  table.low.resize(table.series);
  table.high.resize(table.series);
  if (table.time_axis) {
    table.pause_limit = settings_.pause >= 0 ? settings_.pause : kPauseFactor * MedianInterval();
  }
  ReducedRows rows = (table.time_axis ? by_time_ : by_record_).Rows(table.series, table.pause_limit);
  table.x.swap(rows.x);
  table.values.swap(rows.values);
  table.gap.swap(rows.breaks);
  table.reduced = rows.reduced;
  table.pauses = rows.pauses;
  for (const RunEnd& end : ends_) {
    table.run_ends.push_back({table.time_axis ? end.time_x : end.record_x, end.exit_code, end.seconds});
  }
  // Logs read one after another can go back in time; record positions already ascend.
  if (table.time_axis) {
    std::stable_sort(table.run_ends.begin(), table.run_ends.end(),
                     [](const RunEndMark& a, const RunEndMark& b) { return a.x < b.x; });
  }
  return table;
}
