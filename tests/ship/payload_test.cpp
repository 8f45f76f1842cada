// The message of a record: identity, date and time as logged, text and the
// numbers as the chart reads them.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ship/payload.h"

namespace {

TEST(PayloadTest, RecordsAndRunEnds) {
  RecordIdentity id{"lab-1", "oven", "logs/run0003.txt", 2, 4711, 4740};
  auto record = nlohmann::json::parse(
      RecordPayload(id, "2026-12-25, 14:03:22, T=21.5 H=-4e1", ", "));
  EXPECT_EQ(record["host"], "lab-1");
  EXPECT_EQ(record["ini"], "oven");
  EXPECT_EQ(record["file"], "logs/run0003.txt");
  EXPECT_EQ(record["generation"], 2);
  EXPECT_EQ(record["offset"], 4711);
  EXPECT_EQ(record["end"], 4740);
  EXPECT_EQ(record["kind"], "record");
  EXPECT_EQ(record["date"], "2026-12-25");
  EXPECT_EQ(record["time"], "14:03:22");
  EXPECT_EQ(record["numbers"], nlohmann::json({21.5, -40.0}));

  auto undated = nlohmann::json::parse(RecordPayload(id, "ST,GS,+0012.345,g", "\t"));
  EXPECT_TRUE(undated["date"].is_null());
  EXPECT_EQ(undated["numbers"], nlohmann::json({12.345}));
  auto huge = nlohmann::json::parse(RecordPayload(id, "1e999 2", "\t"));
  EXPECT_EQ(huge["numbers"], nlohmann::json({nullptr, 2.0}));

  auto end = nlohmann::json::parse(RecordPayload(id, "Exit Code: 51 at 14:05:00 on 12-25-2026", "\t"));
  EXPECT_EQ(end["kind"], "run-end");
  EXPECT_EQ(end["exit_code"], 51);
  EXPECT_EQ(end["date"], "2026-12-25");
  EXPECT_EQ(end["time"], "14:05:00");
  EXPECT_FALSE(end.contains("numbers"));

  auto props = IdentityProperties(id);
  EXPECT_EQ(props.size(), 5u);
  EXPECT_EQ(props[4], (std::pair<std::string, std::string>{"offset", "4711"}));
}

// Any byte of a log goes out as a character and comes back as that byte.
TEST(PayloadTest, EightBitTextIsSentWhole) {
  std::string bytes;
  for (int c = 1; c < 256; ++c) bytes += static_cast<char>(c);
  auto message = nlohmann::json::parse(RecordPayload({}, bytes, "\t"));
  std::string text = message["text"];
  std::string back;
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      back += static_cast<char>(c);
    } else {
      back += static_cast<char>(((c & 0x03) << 6) | (static_cast<unsigned char>(text[++i]) & 0x3F));
    }
  }
  EXPECT_EQ(back, bytes);
}

}  // namespace
