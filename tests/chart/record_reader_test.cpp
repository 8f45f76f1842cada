// The record reader over every form the receiver writes: each delimiter,
// each line end, with and without date and time, fed in pieces of any size;
// closing lines, records without numbers, and a cut last line.

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chart/chart_table.h"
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
          RecordLine first = ReadRecordLine(lines[0], delimiter);
          RecordLine second = ReadRecordLine(lines[1], delimiter);
          RecordLine closing = ReadRecordLine(lines[2], delimiter);
          ASSERT_EQ(first.kind, LineKind::Record);
          EXPECT_EQ(first.dated, dated);
          EXPECT_EQ(first.data, "00001 21.5");
          EXPECT_EQ(second.data, "ST,GS,+0012.345,g");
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
    RecordLine record = ReadRecordLine(line, ": ");
    EXPECT_TRUE(record.dated) << line;
    EXPECT_EQ(record.seconds, At(5, 0, 1)) << line;
    EXPECT_EQ(record.data, "7") << line;
  }
  // Not a date and time: the whole line is data.
  for (const char* line : {"2026-13-24\t05:00:01\t7", "2026-02-30\t05:00:01\t7",
                           "2026-12-24\t25:00:01\t7", "2026-12-24\t05:00:01,7"}) {
    RecordLine record = ReadRecordLine(line, "\t");
    EXPECT_FALSE(record.dated) << line;
    EXPECT_EQ(record.data, line) << line;
  }
}

TEST(RecordReaderTest, ClosingLinesAndRecords) {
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
      {"Exit Code: 50 at 23:59:59 on 12-31-2026 x", LineKind::Record, 0},
      {"Exit Code: 50 at 23:59 on 12-31-2026", LineKind::Record, 0},
      {"Exit Code: 50", LineKind::Record, 0},
      // A code no 32-bit exit code can be: not charted as the 50 it wraps to.
      {"Exit Code: 4294967346 at 00:00:00 on 01-01-2027", LineKind::Record, 0},
      {"OVERLOAD", LineKind::Record, 0},
  };
  for (const Case& c : cases) {
    RecordLine record = ReadRecordLine(c.line, "\t");
    EXPECT_EQ(record.kind, c.kind) << c.line;
    if (c.kind == LineKind::RunEnd) {
      EXPECT_EQ(record.exit_code, c.code) << c.line;
    }
  }
}

TEST(RecordReaderTest, ACutLastLineIsCountedNotDrawn) {
  // The receiver stopped in the middle of a record: "21" of "21.5" would be
  // a wrong value, so the unfinished line gives none.
  std::string rest;
  std::vector<std::string> lines = SplitAll("2026-12-24\t05:00:01\t20.5\r\n2026-12-24\t05:00:0", 5, &rest);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(rest, "2026-12-24\t05:00:0");

  ChartCollector collector("\t");
  for (const std::string& line : lines) collector.AddLine(line);
  collector.AddCutLine(rest);
  collector.AddCutLine("");  // a file that ends with its line end
  ChartTable table = collector.Table();
  EXPECT_EQ(table.records, 1u);
  EXPECT_EQ(table.readings, 1u);
  EXPECT_EQ(table.cut_lines, 1u);
}
