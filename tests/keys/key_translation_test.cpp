// Key events to key codes: the translation tables and their columns, and
// the key text.

#include <gtest/gtest.h>

#include "console/key_event.h"
#include "tests/keys/key_fixture.h"

namespace {

// These bits are or-ed together to form a row's control state, so left and right Alt or Ctrl can
// be tested apart, and a right Alt with a left Ctrl can stand for AltGr.
constexpr uint32_t kLAlt = LEFT_ALT_PRESSED;
constexpr uint32_t kRAlt = RIGHT_ALT_PRESSED;
constexpr uint32_t kLCtrl = LEFT_CTRL_PRESSED;
constexpr uint32_t kRCtrl = RIGHT_CTRL_PRESSED;
constexpr uint32_t kShift = SHIFT_PRESSED;
// Tells a gray key from the keypad key with the same scan code and virtual key: 72 and 38 with Alt
// give no key without this flag, but Ext(152) with it.
constexpr uint32_t kEnh = ENHANCED_KEY;

// The code of a key that has no character: the key number above a low byte of 255. Ext(30) is 30 *
// 256 + 255 = 7935.
int32_t Ext(int n) { return n * 256 + 255; }

// One key press and the code it must give; an expected value of -1 means that the press gives no
// key.
struct TranslationCase {
  const char* name;
  uint16_t scan;
  uint16_t vk;
  uint8_t ch;
  uint32_t state;
  int32_t expected;
};

// Deriving from KeyTest gives each row its own fake console and a key state reset before and after
// it.
class TranslationTest : public KeyTest, public ::testing::WithParamInterface<TranslationCase> {};

TEST_P(TranslationTest, GivesKeyCode) {
  const TranslationCase& c = GetParam();
  // The character goes first here, while a row lists scan code, virtual key and then character.
  // The name is printed on failure.
  EXPECT_EQ(TranslateKeyEvent(c.ch, c.scan, c.vk, c.state), c.expected) << c.name;
}

// The AltGr rows turn on the character: with right Alt and left Ctrl on the A key, '@' is kept as
// a character, but the key's own 'a' counts as an Alt key and gives Ext(30).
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
    // A few keys of each column of the tables, as users see them.
    {"f1", 59, 112, 0, 0, Ext(59)},
    {"f1 shift", 59, 112, 0, kShift, Ext(84)},
    {"f1 ctrl", 59, 112, 0, kLCtrl, Ext(94)},
    {"f1 alt", 59, 112, 0, kLAlt, Ext(104)},
    {"f10 ctrl", 68, 121, 0, kLCtrl, Ext(103)},
    {"f11", 87, 122, 0, 0, Ext(133)},
    {"f12", 88, 123, 0, 0, Ext(134)},
    {"f12 shift", 88, 123, 0, kShift, Ext(136)},
    {"f12 alt", 88, 123, 0, kLAlt, Ext(140)},
    {"alt q", 16, 'Q', 'q', kLAlt, Ext(16)},
    {"alt m", 50, 'M', 'm', kLAlt, Ext(50)},
    {"alt 0", 11, '0', '0', kLAlt, Ext(129)},
    {"gray home ctrl", 71, 36, 0, kEnh | kRCtrl, Ext(119)},
    {"gray pgdn alt", 81, 34, 0, kEnh | kRAlt, Ext(161)},
    {"gray insert", 82, 45, 0, kEnh, Ext(82)},
    {"gray end shift", 79, 35, 0, kEnh | kShift, Ext(79)},
};

// Makes one test of each row, so a new row needs no other change.
INSTANTIATE_TEST_SUITE_P(Keys, TranslationTest, ::testing::ValuesIn(kTranslationCases));

// Only -1 gives the empty text. Code 0 is a real key whose text is one NUL character, so its
// expected string is built by length: a plain literal would end at the NUL and compare as empty.
// 107 * 256 + 255 gives two characters, 255 and 'k' (107), while 255 alone, with nothing above the
// low byte, stays one character.
TEST(KeyTextTest, FormsOfTheText) {
  EXPECT_EQ(KeyText(-1), "");
  EXPECT_EQ(KeyText(0), std::string(1, '\0'));
  EXPECT_EQ(KeyText(200), "\xc8");
  EXPECT_EQ(KeyText(107 * 256 + 255), "\xffk");
  EXPECT_EQ(KeyText(255), "\xff");
}

}  // namespace
