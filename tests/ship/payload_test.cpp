// The message of a record: identity, date and time as logged, text and the
// numbers as the chart reads them.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ship/payload.h"

namespace {

// Reduces the numbers to their values, in order, for checks that do not care about series or unit.
// A null value stays in the list as null.
nlohmann::json Values(const nlohmann::json& message) {
  nlohmann::json values = nlohmann::json::array();
  for (const auto& number : message["numbers"]) values.push_back(number["value"]);
  return values;
}

TEST(PayloadTest, RecordsAndRunEnds) {
  RecordIdentity id{"lab-1", "oven", "logs/run0003.txt", 2, 4711, 4740};
  SeriesNamer namer{NumberFormat{}};
  // The separator is the logger's own: with ", " the date and time are split off and only the rest
  // is searched for numbers.
  auto record = nlohmann::json::parse(
      RecordPayload(id, "2026-12-25, 14:03:22, T=21.5C H=-4e1", ", ", &namer));
  EXPECT_EQ(record["host"], "lab-1");
  EXPECT_EQ(record["ini"], "oven");
  EXPECT_EQ(record["file"], "logs/run0003.txt");
  EXPECT_EQ(record["generation"], 2);
  EXPECT_EQ(record["offset"], 4711);
  EXPECT_EQ(record["end"], 4740);
  EXPECT_EQ(record["kind"], "record");
  EXPECT_EQ(record["date"], "2026-12-25");
  EXPECT_EQ(record["time"], "14:03:22");
  // "T=21.5C" splits into series, value and unit, while the e of "-4e1" belongs to the number,
  // giving -40 with an empty unit.
  EXPECT_EQ(record["numbers"],
            nlohmann::json::parse(R"([{"series":"T","unit":"C","value":21.5},
                                      {"series":"H","unit":"","value":-40.0}])"));

  SeriesNamer other{NumberFormat{}};
  auto undated = nlohmann::json::parse(RecordPayload(id, "ST,GS,+0012.345,g", "\t", &other));
  EXPECT_TRUE(undated["date"].is_null());
  EXPECT_EQ(Values(undated), nlohmann::json({12.345}));
  // 1e999 is beyond the range of a double and JSON has no infinity, so it goes out as null and
  // keeps its place before the 2.
  auto huge = nlohmann::json::parse(RecordPayload(id, "1e999 2", "\t", &other));
  EXPECT_EQ(Values(huge), nlohmann::json({nullptr, 2.0}));
  // The decimal comma, as the chart's --decimal-comma reads it.
  SeriesNamer comma{NumberFormat{true}};
  auto decimal = nlohmann::json::parse(RecordPayload(id, "12,5 g", "\t", &comma));
  EXPECT_EQ(Values(decimal), nlohmann::json({12.5}));

  auto end = nlohmann::json::parse(
      RecordPayload(id, "Exit Code: 51 at 14:05:00 on 12-25-2026", "\t", &namer));
  EXPECT_EQ(end["kind"], "run-end");
  EXPECT_EQ(end["exit_code"], 51);
  // The run-end line writes month-day-year; the message turns it into the year-first form of the
  // records.
  EXPECT_EQ(end["date"], "2026-12-25");
  EXPECT_EQ(end["time"], "14:05:00");
  EXPECT_FALSE(end.contains("numbers"));

  auto props = IdentityProperties(id);
  EXPECT_EQ(props.size(), 5u);
  // Property values are text, so the offset is "4711" and not a number.
  EXPECT_EQ(props[4], (std::pair<std::string, std::string>{"offset", "4711"}));
}

// Any byte of a log goes out as a character and comes back as that byte.
TEST(PayloadTest, EightBitTextIsSentWhole) {
  std::string bytes;
  // Starts at 1, so the zero byte is left out.
  for (int c = 1; c < 256; ++c) bytes += static_cast<char>(c);
  SeriesNamer namer{NumberFormat{}};
  auto message = nlohmann::json::parse(RecordPayload({}, bytes, "\t", &namer));
  std::string text = message["text"];
  std::string back;
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      back += static_cast<char>(c);
    } else {
      // Bytes from 0x80 up arrive as two UTF-8 bytes. For 0xE9 these are C3 A9: the low two bits
      // of C3 shifted by six give C0, and the low six bits of A9 add 29.
      back += static_cast<char>(((c & 0x03) << 6) | (static_cast<unsigned char>(text[++i]) & 0x3F));
    }
  }
  EXPECT_EQ(back, bytes);
}

}  // namespace
