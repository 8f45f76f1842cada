// Event ids come back from browsers: only exactly what the server writes is
// taken, whatever else arrives.

#include <string>

#include <gtest/gtest.h>

#include "live/event_id.h"

TEST(EventIdTest, ReadsBackWhatItWrites) {
  EventId id;
  id.generation = 3;
  // The offset is 2^53 + 1, which a double cannot hold: a reader that went through floating point
  // would give back 9007199254740992 and fail here.
  id.place = {1, 27, 9007199254740993LL};
  EventId back;
  ASSERT_TRUE(ParseEventId(EventIdText(id), &back));
  EXPECT_EQ(EventIdText(id), "3.1.27.9007199254740993");
  EXPECT_EQ(back.generation, 3);
  EXPECT_FALSE(back.at_start);
  EXPECT_EQ(back.place, id.place);

  EventId start;
  start.generation = 2;
  start.at_start = true;
  ASSERT_TRUE(ParseEventId(EventIdText(start), &back));
  EXPECT_EQ(EventIdText(start), "2");
  EXPECT_TRUE(back.at_start);
}

TEST(EventIdTest, RefusesEverythingElse) {
  // 2147483648 is one past a 32-bit int and 9223372036854775808 one past int64_t, so overflow must
  // be refused, not wrapped. The last text gives its length, 8, to keep the NUL inside.
  const std::string refused[] = {
      "", ".", "0.", "0.0", "0.0.0", "0.0.0.", "0.0.0.0.0", "-1", "0.-1.0.0", "+0", " 0", "0 ",
      "0.0.0.1x", "0x10", "1e3", "2147483648", "0.2147483648.0.0", "0.0.0.9223372036854775808",
      "0.0.0.99999999999999999999999999", "../../etc/passwd", "0.0.0.0\n", std::string(5000, '9'),
      std::string("0\0.0.0.0", 8)};
  for (const std::string& text : refused) {
    EventId id;
    // The preset 77 shows that a refused text leaves the caller's generation alone.
    id.generation = 77;
    EXPECT_FALSE(ParseEventId(text, &id)) << text;
    EXPECT_EQ(id.generation, 77) << "changed by " << text;
  }
}
