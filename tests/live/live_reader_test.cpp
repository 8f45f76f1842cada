// Records become the rows and run ends a live page adds, read as the
// offline chart reads them; every line goes to the history as well.

#include <string>

#include <gtest/gtest.h>

#include "live/live_reader.h"
#include "receiver/ini_values.h"

namespace {

struct Read {
  LiveReader::Result result;
  std::string row;
  std::string end;
};

Read ReadOne(LiveReader* reader, LiveHistory* history, const std::string& line, int64_t offset) {
  LiveItem item;
  LiveReader::Result result = reader->Read(line, {0, 0, offset}, history, &item);
  EXPECT_EQ(item.place.offset, offset);
  return {result, item.row, item.end};
}

ChartSettings Comma() {
  ChartSettings settings;
  settings.delimiter = DelimiterFromValue("COMMA");
  return settings;
}

}  // namespace

TEST(LiveReaderTest, RowsRunEndsAndTheChangeOfAxis) {
  LiveReader reader(Comma());
  LiveHistory history(Comma());
  Read r = ReadOne(&reader, &history, "2026-12-24, 05:00:01, 00001 21.5", 0);
  EXPECT_EQ(r.result, LiveReader::Result::Item);
  EXPECT_EQ(r.row, "[1798088401,1,21.5]");
  EXPECT_EQ(ReadOne(&reader, &history, "2026-12-24, 05:00:02, no number", 33).result,
            LiveReader::Result::Nothing);

  r = ReadOne(&reader, &history, "Exit Code: 50 at 05:00:03 on 12-24-2026", 64);
  EXPECT_EQ(r.row, "[1798088403,null,null]");
  EXPECT_EQ(r.end, "{\"x\":1798088403,\"code\":50,\"time\":\"2026-12-24 05:00:03\"}");

  // A reading without date and time: the axis is the record number from
  // now on, as the loaded page's will be.
  EXPECT_EQ(ReadOne(&reader, &history, "7 8", 104).result, LiveReader::Result::AxisChanged);
  EXPECT_FALSE(reader.TimeAxis());
  EXPECT_EQ(ReadOne(&reader, &history, "9 10", 108).row, "[4,9,10]");
  const ChartTable t = history.Table();
  EXPECT_FALSE(t.time_axis);
  EXPECT_EQ(t.readings, 3u);
  EXPECT_EQ(t.x.back(), 4);  // the same record number on a loaded page
}

TEST(LiveReaderTest, SeriesAreNamedAsOnThePageAndMatchKeepsOnlyTheirRecords) {
  ChartSettings settings = Comma();
  settings.format.decimal_comma = true;
  settings.match = "$T";
  settings.selectors = {"RH", "T"};
  LiveReader reader(settings);
  LiveHistory history(settings);
  EXPECT_EQ(ReadOne(&reader, &history, "2026-12-24, 05:00:01, $GPS 1 2", 0).result,
            LiveReader::Result::Nothing);
  EXPECT_EQ(ReadOne(&reader, &history, "2026-12-24, 05:00:02, $T T=21,5C RH=-  4", 30).row,
            "[1798088402,-4,21.5]");
  const ChartTable t = history.Table();
  ASSERT_EQ(t.series_info.size(), 2u);
  EXPECT_EQ(t.series_info[0].name, "RH");
  EXPECT_EQ(t.series_info[1].name, "T");
  EXPECT_EQ(t.series_info[1].unit, "C");
}
