// The record reader over every form the receiver writes: each delimiter,
// each line end, with and without date and time, fed in pieces of any size;
// closing lines, records without numbers, and a cut last line.

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chart/chart_table.h"
#include "chart/number_scan.h"
#include "chart/record_reader.h"
#include "chart/wall_clock.h"

namespace {

int64_t At(int h, int m, int s) {
  int64_t seconds = 0;
  EXPECT_TRUE(WallClockSeconds(2026, 12, 24, h, m, s, &seconds));
  return seconds;
}

std::vector<std::string> SplitAll(const std::string& text, size_t piece, std::string* rest) {
  std::vector<std::string> lines;
  LineSplitter splitter;
  for (size_t at = 0; at < text.size(); at += piece) {
    splitter.Feed(std::string_view(text).substr(at, piece),
                  [&](std::string_view line) { lines.emplace_back(line); });
  }
  *rest = std::string(splitter.Rest());
  return lines;
}

}  // namespace

TEST(NumberScanTest, FindsEveryDecimalNumberInTheData) {
  struct Case {
    const char* text;
    std::vector<double> values;
  };
  const Case cases[] = {
      {"ST,GS,+0012.345,g", {12.345}},
      {"T=21.5 H=45", {21.5, 45}},
      {"00042 21.5", {42, 21.5}},
      {"-3.25e2 1E-3 7e", {-325, 0.001, 7}},  // an exponent letter needs digits
      {".5 -.5 5.", {0.5, -0.5, 5}},
      {"2024-01-02", {2024, -1, -2}},
      {"+-4 - 5 x+6", {-4, 5, 6}},
      {"OK", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    FoundNumber found[kMaxSeries];
    size_t count = ScanNumbers(c.text, 0, found, kMaxSeries);
    ASSERT_EQ(count, c.values.size()) << c.text;
    for (size_t i = 0; i < count; ++i) {
      EXPECT_TRUE(found[i].usable) << c.text;
      EXPECT_DOUBLE_EQ(found[i].value, c.values[i]) << c.text << " #" << i;
    }
  }
}

TEST(NumberScanTest, TooLargeNumbersKeepTheirPlaceWithoutAValue) {
  FoundNumber found[3];
  ASSERT_EQ(ScanNumbers("1e999 2 3", 0, found, 3), 3u);
  EXPECT_FALSE(found[0].usable);
  EXPECT_TRUE(found[1].usable);
  ASSERT_EQ(ScanNumbers("1 2 3", 2, found, 3), 1u);  // skip passes over two
  EXPECT_EQ(found[0].value, 3);
}

// Every delimiter, line end and date form of the receiver, as one log of
// two records and a closing line; the reader is told the delimiter the INI
// file names, and must get the same readings from every split of the bytes.
TEST(RecordReaderTest, ReadsEveryFormInPiecesOfAnySize) {
  const char* delimiters[] = {"\t", ", ", ": ", "   ", ""};
  const char* line_ends[] = {"\r\n", "\n", "\r"};
  for (const char* delimiter : delimiters) {
    for (const char* eol : line_ends) {
      for (bool dated : {true, false}) {
        std::string d = delimiter;
        std::string prefix1 = dated ? "2026-12-24" + d + "05:00:01" + d : "";
        std::string prefix2 = dated ? "2026-12-24" + d + "05:00:02" + d : "";
        std::string log = prefix1 + "00001 21.5" + eol + prefix2 + "ST,GS,+0012.345,g" + eol +
                          "Exit Code: 51 at 05:00:03 on 12-24-2026\r\n";
        for (size_t piece : {size_t(1), size_t(2), size_t(7), log.size()}) {
          SCOPED_TRACE(testing::Message() << "delimiter '" << d << "' eol " << (eol[0] == '\r' ? eol[1] ? "CRLF" : "CR" : "LF")
                                          << " dated " << dated << " piece " << piece);
          std::string rest;
          std::vector<std::string> lines = SplitAll(log, piece, &rest);
          EXPECT_EQ(rest, "");
          ASSERT_EQ(lines.size(), 3u);
          RecordLine first = ReadRecordLine(lines[0], delimiter, 0);
          RecordLine second = ReadRecordLine(lines[1], delimiter, 0);
          RecordLine closing = ReadRecordLine(lines[2], delimiter, 0);
          ASSERT_EQ(first.kind, LineKind::Reading);
          EXPECT_EQ(first.dated, dated);
          ASSERT_EQ(first.count, 2u);
          EXPECT_EQ(first.values[0].value, 1);
          EXPECT_EQ(first.values[1].value, 21.5);
          ASSERT_EQ(second.count, 1u);
          EXPECT_EQ(second.values[0].value, 12.345);
          if (dated) {
            EXPECT_EQ(first.seconds, At(5, 0, 1));
            EXPECT_EQ(second.seconds, At(5, 0, 2));
          }
          EXPECT_EQ(closing.kind, LineKind::RunEnd);
          EXPECT_EQ(closing.exit_code, 51);
          EXPECT_EQ(closing.seconds, At(5, 0, 3));
        }
      }
    }
  }
}

TEST(RecordReaderTest, DatesAreFoundWhateverDelimiterTheSettingsName) {
  // Logs written under another DELIMITER than the INI file names now.
  for (const char* line : {"2026-12-24, 05:00:01, 7", "2026-12-24\t05:00:01\t7",
                           "2026-12-2405:00:017", "2026-12-24     05:00:01     7"}) {
    RecordLine record = ReadRecordLine(line, ": ", 0);
    EXPECT_TRUE(record.dated) << line;
    EXPECT_EQ(record.seconds, At(5, 0, 1)) << line;
    ASSERT_EQ(record.count, 1u) << line;
    EXPECT_EQ(record.values[0].value, 7) << line;
  }
  // Not a date and time: the whole line is data.
  for (const char* line : {"2026-13-24\t05:00:01\t7", "2026-02-30\t05:00:01\t7",
                           "2026-12-24\t25:00:01\t7", "2026-12-24\t05:00:01,7"}) {
    RecordLine record = ReadRecordLine(line, "\t", 0);
    EXPECT_FALSE(record.dated) << line;
    EXPECT_GT(record.count, 1u) << line;
  }
}

TEST(RecordReaderTest, ClosingLinesAndRecordsWithoutNumbers) {
  struct Case {
    const char* line;
    LineKind kind;
    int32_t code;
  };
  const Case cases[] = {
      {"Exit Code: 50 at 23:59:59 on 12-31-2026", LineKind::RunEnd, 50},
      {"Exit Code: 61 at 00:00:00 on 01-01-2027", LineKind::RunEnd, 61},
      {"Exit Code: -1 at 00:00:00 on 01-01-2027", LineKind::RunEnd, -1},
      // Anything else that looks like one is a record with numbers.
      {"Exit Code: 50 at 23:59:59 on 12-31-2026 x", LineKind::Reading, 0},
      {"Exit Code: 50 at 23:59 on 12-31-2026", LineKind::Reading, 0},
      {"Exit Code: 50", LineKind::Reading, 0},
      // A code no 32-bit exit code can be: not charted as the 50 it wraps to.
      {"Exit Code: 4294967346 at 00:00:00 on 01-01-2027", LineKind::Reading, 0},
      {"OVERLOAD", LineKind::NoValue, 0},
      {"2026-12-24\t05:00:01\tERR", LineKind::NoValue, 0},
  };
  for (const Case& c : cases) {
    RecordLine record = ReadRecordLine(c.line, "\t", 0);
    EXPECT_EQ(record.kind, c.kind) << c.line;
    if (c.kind == LineKind::RunEnd) {
      EXPECT_EQ(record.exit_code, c.code) << c.line;
    }
  }
}

TEST(RecordReaderTest, FieldKeepsOnlyTheNthNumberAndAtMostEightSeriesAreKept) {
  RecordLine h = ReadRecordLine("T=21.5 H=45", "\t", 2);
  ASSERT_EQ(h.count, 1u);
  EXPECT_EQ(h.values[0].value, 45);
  EXPECT_EQ(ReadRecordLine("T=21.5 H=45", "\t", 3).kind, LineKind::NoValue);
  // The date and time are not numbers of the data.
  RecordLine dated = ReadRecordLine("2026-12-24\t05:00:01\tT=21.5 H=45", "\t", 1);
  ASSERT_EQ(dated.count, 1u);
  EXPECT_EQ(dated.values[0].value, 21.5);

  RecordLine many = ReadRecordLine("1 2 3 4 5 6 7 8 9 10", "\t", 0);
  EXPECT_EQ(many.count, kMaxSeries);
  EXPECT_TRUE(many.more_numbers);
  EXPECT_EQ(many.values[7].value, 8);
  EXPECT_FALSE(ReadRecordLine("1 2 3 4 5 6 7 8", "\t", 0).more_numbers);
}

TEST(RecordReaderTest, ACutLastLineIsCountedNotDrawn) {
  // The receiver stopped in the middle of a record: "21" of "21.5" would be
  // a wrong value, so the unfinished line gives none.
  std::string rest;
  std::vector<std::string> lines = SplitAll("2026-12-24\t05:00:01\t20.5\r\n2026-12-24\t05:00:0", 5, &rest);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(rest, "2026-12-24\t05:00:0");

  ChartCollector collector("\t", 0);
  for (const std::string& line : lines) collector.AddLine(line);
  collector.AddCutLine(rest);
  collector.AddCutLine("");  // a file that ends with its line end
  ChartTable table = collector.Table();
  EXPECT_EQ(table.records, 1u);
  EXPECT_EQ(table.readings, 1u);
  EXPECT_EQ(table.cut_lines, 1u);
}
