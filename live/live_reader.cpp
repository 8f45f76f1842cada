// Records to rows, for the live page.

#include "live/live_reader.h"

#include <algorithm>
#include <limits>

#include "chart/page_text.h"
#include "chart/wall_clock.h"

// Turns one record at a time into the JSON that open pages add, after handing the same line to the
// history. Each call builds on the earlier ones: the series seen so far set the row's width, and
// the record count and the axis kind set x.
LiveReader::LiveReader(const ChartSettings& settings)
    : settings_(settings), namer_(settings.format, settings.selectors) {}

LiveReader::Result LiveReader::Read(std::string_view text, const RecordPlace& place,
                                    LiveHistory* history, LiveItem* item) {
  history->AddLine(text);
  item->place = place;
  item->row.clear();
  item->end.clear();
  const RecordLine record = ReadRecordLine(text, settings_.delimiter);

  // Handled before the match filter, so a run's end breaks the chart whatever text is being
  // matched.
  if (record.kind == LineKind::RunEnd) {
    // On the record axis the half step puts the break between readings: after 3 records it is at
    // 3.5.
    const double x = time_axis_ ? static_cast<double>(record.seconds)
                                : static_cast<double>(records_) + 0.5;
    item->row = "[" + JsonNumber(x);
    for (size_t s = 0; s < std::max<size_t>(namer_.Series().size(), 1); ++s) item->row += ",null";
    item->row += "]";
    item->end = "{\"x\":" + JsonNumber(x) + ",\"code\":" + std::to_string(record.exit_code) +
                ",\"time\":" + JsonString(WallClockText(record.seconds)) + "}";
    return Result::Item;
  }

  if (!settings_.match.empty() && text.find(settings_.match) == std::string_view::npos) {
    return Result::Nothing;
  }
  // Counted before values are looked for, so a matching record without any still uses up a number.
  ++records_;
  const RecordValues values = namer_.Read(record.data);
  if (values.count == 0) return Result::Nothing;
  if (time_axis_ && !record.dated) {
    // Never set back to true. This reading fills no item: the history already has its line for the
    // reloaded pages.
    time_axis_ = false;
    return Result::AxisChanged;
  }

  // One column per series seen so far, by the series' own index.
  const size_t width = namer_.Series().size();
  const double x = time_axis_ ? static_cast<double>(record.seconds)
                              : static_cast<double>(records_);
  std::vector<double> row(width, std::numeric_limits<double>::quiet_NaN());
  for (size_t i = 0; i < values.count; ++i) {
    const SeriesValue& v = values.values[i];
    if (v.usable && v.series < width) row[v.series] = v.value;
  }
  item->row = "[" + JsonNumber(x);
  for (double v : row) item->row += "," + JsonNumber(v);
  item->row += "]";
  return Result::Item;
}
