// Numbers and series names as real instruments write them: a table of log
// lines (balances, serial plotters, key=value, CSV with a header, NMEA,
// counters) against the values, names and units a user expects.

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chart/chart_reading.h"

namespace {

// Puts records through a SeriesNamer and compares the values, names and units that come out. A
// namer carries state from one Read to the next: series keep the place they first got, and a
// header names the columns of later records. Each case therefore starts with a fresh namer and
// feeds its lines in order. RecordValues holds values in the order of the line, each with an index
// into Series(), which LastValues uses to put them in series order.
struct Expected {
  std::string name;
  double value;
  std::string unit;
};

// The series of every value of the last line, after all lines were read, in
// series order.
std::vector<Expected> LastValues(SeriesNamer* namer, const std::vector<std::string>& lines) {
  RecordValues values;
  // The result is overwritten by each line, so only the last record's values remain, while the
  // namer keeps what the earlier lines taught it.
  for (const std::string& line : lines) values = namer->Read(line);
  std::vector<Expected> out;
  for (size_t i = 0; i < values.count; ++i) {
    const SeriesInfo& info = namer->Series()[values.values[i].series];
    EXPECT_TRUE(values.values[i].usable) << lines.back();
    out.push_back({info.name, values.values[i].value, info.unit});
  }
  std::vector<Expected> ordered;
  // out runs parallel to values.values, so index i fits both. The detour matters when fields are
  // chosen as 2, 1: field 2 is then series 0 although it stands second in the line.
  for (size_t series = 0; series < namer->Series().size(); ++series) {
    for (size_t i = 0; i < values.count; ++i) {
      if (values.values[i].series == series) ordered.push_back(out[i]);
    }
  }
  return ordered;
}

}  // namespace

TEST(ReadingTest, RealInstrumentLinesGiveTheirValuesNamesAndUnits) {
  struct Case {
    std::vector<std::string> lines;  // read in order; the last one checked
    std::vector<Expected> expected;
    bool decimal_comma = false;
    std::vector<std::string> fields = {};
  };
  const Case cases[] = {
      {{"S S      100.00 g"}, {{"field 1", 100, "g"}}},
      {{"S S     -12.34 g"}, {{"field 1", -12.34, "g"}}},
      {{"+    12.345 g"}, {{"field 1", 12.345, "g"}}},
      {{"-     3.140 g"}, {{"field 1", -3.14, "g"}}},
      {{"ST,GS,-   3.140 g"}, {{"field 1", -3.14, "g"}}},
      {{"ST,+00012.345  g"}, {{"field 1", 12.345, "g"}}},
      {{"US,-00003.140  g"}, {{"field 1", -3.14, "g"}}},
      // Without the setting the comma separates; with it, it is the mark.
      {{"ST,GS,  12,345 g"}, {{"field 1", 12, ""}, {"field 2", 345, "g"}}},
      {{"ST,GS,  12,345 g"}, {{"field 1", 12.345, "g"}}, true},
      {{"21,5 C"}, {{"field 1", 21.5, "C"}}, true},
      {{"-  1,25;7,5 %"}, {{"field 1", -1.25, ""}, {"field 2", 7.5, "%"}}, true},
      {{"temp:21.5,hum:40.2"}, {{"temp", 21.5, ""}, {"hum", 40.2, ""}}},
      {{"temp:21.5 hum:40.2"}, {{"temp", 21.5, ""}, {"hum", 40.2, ""}}},
      {{"temp:21.5\thum:40.2"}, {{"temp", 21.5, ""}, {"hum", 40.2, ""}}},
      {{"T=21.5 RH=40.2 P=1013.2hPa"}, {{"T", 21.5, ""}, {"RH", 40.2, ""}, {"P", 1013.2, "hPa"}}},
      {{"T1: 21.5 C  T2: 22.1 C"}, {{"T1", 21.5, "C"}, {"T2", 22.1, "C"}}},
      {{"T = -4.5"}, {{"T", -4.5, ""}}},
      {{"time_ms,temp,hum", "1000,21.5,40.2"},
       {{"time_ms", 1000, ""}, {"temp", 21.5, ""}, {"hum", 40.2, ""}}},
      // A header column without a number leaves its series out.
      {{"time;state;temp", "2000;OK;21,5 C"}, {{"time", 2000, ""}, {"temp", 21.5, "C"}}, true},
      {{"$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47"},
       {{"field 1", 123519, ""}, {"field 2", 4807.038, ""}, {"field 3", 1131, ""},
        {"field 4", 1, ""}, {"field 5", 8, ""}, {"field 6", 0.9, ""}, {"field 7", 545.4, ""},
        {"field 8", 46.9, ""}}},
      {{"$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A"},
       {{"field 4", 22.4, ""}, {"field 5", 84.4, ""}},
       false,
       {"4", "5"}},
      {{"00042 21.5"}, {{"field 1", 42, ""}, {"field 2", 21.5, ""}}},
      {{"00042 21.5"}, {{"field 2", 21.5, ""}, {"field 1", 42, ""}}, false, {"2", "1"}},
      {{"12.5"}, {{"field 1", 12.5, ""}}},
      {{"1.25E-03 A"}, {{"field 1", 0.00125, "A"}}},
      {{"40 %"}, {{"field 1", 40, "%"}}},
      {{"21.5C"}, {{"field 1", 21.5, "C"}}},
      // Names and positions pick the same series; a name keeps its own name.
      {{"T=21.5 RH=40.2"}, {{"RH", 40.2, ""}}, false, {"rh"}},
      {{"T=21.5 RH=40.2"}, {{"RH", 40.2, ""}}, false, {"2"}},
      // A lone sign between words is no sign; a sign before its digits is.
      {{"+-4 - 5 x+6, a - b"}, {{"field 1", -4, ""}, {"field 2", -5, ""}, {"field 3", 6, ""}}},
      {{"x+ 6"}, {{"field 1", 6, ""}}},
      {{".5 -.5 5."}, {{"field 1", 0.5, ""}, {"field 2", -0.5, ""}, {"field 3", 5, ""}}},
      {{"V12.5"}, {{"field 1", 12.5, ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines.back());
    SeriesNamer namer(NumberFormat{c.decimal_comma}, c.fields);
    std::vector<Expected> got = LastValues(&namer, c.lines);
    // A wrong count has to end the test here, because the loop below uses one index for both
    // vectors.
    ASSERT_EQ(got.size(), c.expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].name, c.expected[i].name) << i;
      EXPECT_DOUBLE_EQ(got[i].value, c.expected[i].value) << i;
      EXPECT_EQ(got[i].unit, c.expected[i].unit) << i;
    }
  }
}

TEST(ReadingTest, TooLargeNumbersAreReadingErrorsInTheirPlace) {
  SeriesNamer namer(NumberFormat{});
  // Both outer numbers exceed the range of a double, about 1.8e308, yet all three are counted and
  // keep their places.
  RecordValues values = namer.Read("1e309 2 -1e400");
  EXPECT_EQ(values.unusable, 2u);
  ASSERT_EQ(values.count, 3u);
  EXPECT_FALSE(values.values[0].usable);
  EXPECT_TRUE(values.values[1].usable);
  EXPECT_EQ(values.values[1].series, 1u);  // the 2 is still field 2
  EXPECT_EQ(namer.Series()[1].name, "field 2");
}

TEST(ReadingTest, SeriesKeepTheirPlaceAcrossRecordsAndStopAtTheLimit) {
  SeriesNamer namer(NumberFormat{});
  // This record fixes T as series 0 and RH as series 1; the next one names them the other way
  // round, so its values point to 1 and then 0.
  namer.Read("T=1 RH=2");
  RecordValues swapped = namer.Read("RH=20 T=10");
  ASSERT_EQ(swapped.count, 2u);
  EXPECT_EQ(swapped.values[0].series, 1u);
  EXPECT_EQ(swapped.values[1].series, 0u);

  SeriesNamer many(NumberFormat{});
  // Numbers past the limit are left out and reported through more_series; eight still fit without
  // it.
  RecordValues values = many.Read("1 2 3 4 5 6 7 8 9 10");
  EXPECT_EQ(values.count, kMaxSeries);
  EXPECT_TRUE(values.more_series);
  EXPECT_FALSE(SeriesNamer(NumberFormat{}).Read("1 2 3 4 5 6 7 8").more_series);
}

TEST(ReadingTest, AHeaderIsTakenOnlyBeforeTheFirstReadingAndNeedsTwoNames) {
  SeriesNamer late(NumberFormat{});
  late.Read("1,2");
  // After a reading, a line of names is a record without a number, so names cannot change under a
  // curve already begun.
  EXPECT_FALSE(late.Read("temp,hum").header);
  EXPECT_TRUE(late.HeaderNames().empty());

  EXPECT_FALSE(SeriesNamer(NumberFormat{}).Read("OVERLOAD").header);
  EXPECT_FALSE(SeriesNamer(NumberFormat{}).Read("ST,GS,12").header);
  SeriesNamer quoted(NumberFormat{});
  // Quotes and the blanks around a name are dropped, while the blank inside temp C stays.
  EXPECT_TRUE(quoted.Read("\"time\"; \"temp C\"").header);
  EXPECT_EQ(quoted.HeaderNames(), (std::vector<std::string>{"time", "temp C"}));
}

TEST(ReadingTest, FieldListsSplitIntoSelectors) {
  EXPECT_EQ(FieldSelectors("2,7"), (std::vector<std::string>{"2", "7"}));
  EXPECT_EQ(FieldSelectors(" temp , hum,,"), (std::vector<std::string>{"temp", "hum"}));
  size_t position = 0;
  EXPECT_TRUE(SelectorPosition("12", &position));
  EXPECT_EQ(position, 12u);
  EXPECT_FALSE(SelectorPosition("0", &position));
  // Text that is not wholly digits is no position, which leaves it to be matched as a name.
  EXPECT_FALSE(SelectorPosition("t1", &position));
}
