#include <gtest/gtest.h>

#include "console/key_event.h"
#include "tests/keys/key_fixture.h"

namespace {

constexpr uint32_t kLAlt = LEFT_ALT_PRESSED;
constexpr uint32_t kRAlt = RIGHT_ALT_PRESSED;
constexpr uint32_t kLCtrl = LEFT_CTRL_PRESSED;
constexpr uint32_t kRCtrl = RIGHT_CTRL_PRESSED;
constexpr uint32_t kShift = SHIFT_PRESSED;
constexpr uint32_t kEnh = ENHANCED_KEY;

int32_t Ext(int n) { return n * 256 + 255; }

struct TranslationCase {
  const char* name;
  uint16_t scan;
  uint16_t vk;
  uint8_t ch;
  uint32_t state;
  int32_t expected;
};

class TranslationTest : public KeyTest, public ::testing::WithParamInterface<TranslationCase> {};

TEST_P(TranslationTest, GivesKeyCode) {
  const TranslationCase& c = GetParam();
  EXPECT_EQ(TranslateKeyEvent(c.ch, c.scan, c.vk, c.state), c.expected) << c.name;
}

const TranslationCase kTranslationCases[] = {
    {"letter", 30, 'A', 'a', 0, 'a'},
    {"shift letter", 30, 'A', 'A', kShift, 'A'},
    {"ctrl letter", 30, 'A', 1, kLCtrl, 1},
    {"right ctrl letter", 30, 'A', 1, kRCtrl, 1},
    {"alt letter", 30, 'A', 'a', kLAlt, Ext(30)},
    {"right alt letter", 30, 'A', 'a', kRAlt, Ext(30)},
    {"alt shift letter", 30, 'A', 'A', kLAlt | kShift, Ext(30)},
    {"alt digit", 2, '1', '1', kLAlt, Ext(120)},
    {"altgr other character", 30, 'A', '@', kRAlt | kLCtrl, '@'},
    {"altgr own character", 30, 'A', 'a', kRAlt | kLCtrl, Ext(30)},
    {"escape", 1, 27, 27, 0, 27},
    {"enter", 28, 13, 13, 0, 13},
    {"ctrl enter", 28, 13, 10, kLCtrl, 10},
    {"alt enter", 28, 13, 13, kLAlt, Ext(28)},
    {"alt backspace", 14, 8, 8, kLAlt, Ext(224)},
    {"tab", 15, 9, 9, 0, 9},
    {"shift tab", 15, 9, 9, kShift, Ext(15)},
    {"ctrl tab", 15, 9, 9, kLCtrl, Ext(148)},
    {"alt tab", 15, 9, 9, kLAlt, Ext(15)},
    {"space", 57, 32, 32, 0, 32},
    {"keypad 8 num lock off", 72, 38, 0, 0, Ext(72)},
    {"keypad 8 num lock off alt", 72, 38, 0, kLAlt, -1},
    {"keypad 8 num lock off ctrl", 72, 38, 0, kLCtrl, Ext(141)},
    {"keypad 5 alt", 76, 12, 0, kLAlt, Ext(76)},
    {"gray up", 72, 38, 0, kEnh, Ext(72)},
    {"gray up shift", 72, 38, 0, kEnh | kShift, Ext(72)},
    {"gray up ctrl", 72, 38, 0, kEnh | kLCtrl, Ext(141)},
    {"gray up alt", 72, 38, 0, kEnh | kLAlt, Ext(152)},
    {"gray up alt beats ctrl", 72, 38, 0, kEnh | kLAlt | kLCtrl, Ext(152)},
    {"gray delete alt", 83, 46, 0, kEnh | kLAlt, Ext(163)},
    {"keypad enter", 28, 13, 13, kEnh, 13},
    {"keypad enter no char", 28, 13, 0, kEnh, 13},
    {"keypad enter ctrl", 28, 13, 0, kEnh | kLCtrl, 10},
    {"keypad enter alt", 28, 13, 0, kEnh | kLAlt, Ext(166)},
    {"keypad slash", 53, 111, 0, kEnh, '/'},
    {"keypad slash shift", 53, 111, 0, kEnh | kShift, '?'},
    {"keypad slash ctrl", 53, 111, 0, kEnh | kLCtrl, Ext(149)},
    {"enhanced right ctrl", 29, 17, 0, kEnh | kRCtrl, -1},
    {"shift alone", 42, 16, 0, kShift, -1},
    {"ctrl alone", 29, 17, 0, kLCtrl, -1},
    {"alt alone", 56, 18, 0, kLAlt, -1},
    {"dead key", 13, 0xBB, 0, 0, -1},
    {"beyond table no char", 95, 0, 0, 0, -1},
    {"beyond table char", 95, 0, 200, 0, 200},
    {"beyond table char alt", 95, 0, 200, kLAlt, 200},
    {"lock flags ignored", 30, 'A', 'a', 0x80 | 0x20 | 0x40, 'a'},
};

INSTANTIATE_TEST_SUITE_P(Keys, TranslationTest, ::testing::ValuesIn(kTranslationCases));

TEST_F(KeyTest, FunctionKeysInEveryColumn) {
  struct Column {
    uint32_t state;
    int f1;    // key number of F1; F1 to F10 count up from it
    int f11;
    int f12;
  };
  const Column columns[] = {
      {0, 59, 133, 134}, {kShift, 84, 135, 136}, {kLCtrl, 94, 137, 138}, {kLAlt, 104, 139, 140}};
  for (const Column& c : columns) {
    for (int i = 0; i < 10; ++i) {
      EXPECT_EQ(TranslateKeyEvent(0, static_cast<uint16_t>(59 + i), static_cast<uint16_t>(112 + i), c.state),
                Ext(c.f1 + i))
          << "F" << i + 1 << " state " << c.state;
    }
    EXPECT_EQ(TranslateKeyEvent(0, 87, 122, c.state), Ext(c.f11)) << "F11 state " << c.state;
    EXPECT_EQ(TranslateKeyEvent(0, 88, 123, c.state), Ext(c.f12)) << "F12 state " << c.state;
  }
}

TEST_F(KeyTest, EnhancedCursorKeysInEveryColumn) {
  struct Row {
    uint16_t scan;
    int normal, ctrl, alt;
  };
  const Row rows[] = {{71, 71, 119, 151}, {72, 72, 141, 152}, {73, 73, 132, 153},
                      {75, 75, 115, 155}, {77, 77, 116, 157}, {79, 79, 117, 159},
                      {80, 80, 145, 160}, {81, 81, 118, 161}, {82, 82, 146, 162},
                      {83, 83, 147, 163}};
  for (const Row& r : rows) {
    EXPECT_EQ(TranslateKeyEvent(0, r.scan, 0, kEnh), Ext(r.normal)) << r.scan;
    EXPECT_EQ(TranslateKeyEvent(0, r.scan, 0, kEnh | kShift), Ext(r.normal)) << r.scan;
    EXPECT_EQ(TranslateKeyEvent(0, r.scan, 0, kEnh | kRCtrl), Ext(r.ctrl)) << r.scan;
    EXPECT_EQ(TranslateKeyEvent(0, r.scan, 0, kEnh | kRAlt), Ext(r.alt)) << r.scan;
  }
}

TEST_F(KeyTest, AltGivesScanCodeNumberForEveryLetterAndDigitRow) {
  // Letters: key number equals scan code; digits 1..0 count from 120.
  const char* rows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
  const uint16_t first_scan[] = {16, 30, 44};
  for (int r = 0; r < 3; ++r) {
    for (int i = 0; rows[r][i] != 0; ++i) {
      const char upper = rows[r][i];
      const uint16_t scan = static_cast<uint16_t>(first_scan[r] + i);
      EXPECT_EQ(TranslateKeyEvent(static_cast<uint8_t>(upper + 32), scan, upper, kLAlt), Ext(scan)) << upper;
    }
  }
  for (int i = 0; i < 10; ++i) {
    const char digit = "1234567890"[i];
    EXPECT_EQ(TranslateKeyEvent(digit, static_cast<uint16_t>(2 + i), digit, kLAlt), Ext(120 + i)) << digit;
  }
}

TEST(KeyTextTest, FormsOfTheText) {
  EXPECT_EQ(KeyText(-1), "");
  EXPECT_EQ(KeyText(0), std::string(1, '\0'));
  EXPECT_EQ(KeyText(200), "\xc8");
  EXPECT_EQ(KeyText(107 * 256 + 255), "\xffk");
  EXPECT_EQ(KeyText(255), "\xff");
}

}  // namespace
