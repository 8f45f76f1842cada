// The values of the two key translation tables (scan-code and enhanced keys).

#include "console/key_tables.h"

namespace {
// Key number N as the stored value.
constexpr uint16_t X(unsigned n) { return static_cast<uint16_t>(n * 256); }
}  // namespace

// Indexed by scan code (set 1); columns normal, shift, ctrl, alt. Cells of 0
// mean the key has no extended code in that state.
const uint16_t ScanCodeKeyTable[kScanCodeKeyRows][4] = {
    {0, 0, 0, 0},            // 0
    {0, 0, 0, X(1)},         // 1 Esc
    {0, 0, 0, X(120)},       // 2 1
    {0, 0, X(3), X(121)},    // 3 2
    {0, 0, 0, X(122)},       // 4 3
    {0, 0, 0, X(123)},       // 5 4
    {0, 0, 0, X(124)},       // 6 5
    {0, 0, 0, X(125)},       // 7 6
    {0, 0, 0, X(126)},       // 8 7
    {0, 0, 0, X(127)},       // 9 8
    {0, 0, 0, X(128)},       // 10 9
    {0, 0, 0, X(129)},       // 11 0
    {0, 0, 0, X(130)},       // 12 minus
    {0, 0, 0, X(131)},       // 13 equals
    {0, 0, 0, X(224)},       // 14 Backspace
    {0, X(15), X(148), X(15)},  // 15 Tab
    {0, 0, 0, X(16)},        // 16 Q
    {0, 0, 0, X(17)},        // 17 W
    {0, 0, 0, X(18)},        // 18 E
    {0, 0, 0, X(19)},        // 19 R
    {0, 0, 0, X(20)},        // 20 T
    {0, 0, 0, X(21)},        // 21 Y
    {0, 0, 0, X(22)},        // 22 U
    {0, 0, 0, X(23)},        // 23 I
    {0, 0, 0, X(24)},        // 24 O
    {0, 0, 0, X(25)},        // 25 P
    {0, 0, 0, X(26)},        // 26 left bracket
    {0, 0, 0, X(27)},        // 27 right bracket
    {0, 0, 0, X(28)},        // 28 Enter
    {0, 0, 0, 0},            // 29 Ctrl
    {0, 0, 0, X(30)},        // 30 A
    {0, 0, 0, X(31)},        // 31 S
    {0, 0, 0, X(32)},        // 32 D
    {0, 0, 0, X(33)},        // 33 F
    {0, 0, 0, X(34)},        // 34 G
    {0, 0, 0, X(35)},        // 35 H
    {0, 0, 0, X(36)},        // 36 J
    {0, 0, 0, X(37)},        // 37 K
    {0, 0, 0, X(38)},        // 38 L
    {0, 0, 0, X(39)},        // 39 semicolon
    {0, 0, 0, X(40)},        // 40 apostrophe
    {0, 0, 0, X(41)},        // 41 grave accent
    {0, 0, 0, 0},            // 42 left Shift
    {0, 0, 0, 0},            // 43 backslash
    {0, 0, 0, X(44)},        // 44 Z
    {0, 0, 0, X(45)},        // 45 X
    {0, 0, 0, X(46)},        // 46 C
    {0, 0, 0, X(47)},        // 47 V
    {0, 0, 0, X(48)},        // 48 B
    {0, 0, 0, X(49)},        // 49 N
    {0, 0, 0, X(50)},        // 50 M
    {0, 0, 0, X(51)},        // 51 comma
    {0, 0, 0, X(52)},        // 52 period
    {0, 0, 0, X(53)},        // 53 slash
    {0, 0, 0, 0},            // 54 right Shift
    {0, 0, 0, 0},            // 55 keypad asterisk
    {0, 0, 0, 0},            // 56 Alt
    {0, 0, 0, 0},            // 57 Space
    {0, 0, 0, 0},            // 58 Caps Lock
    {X(59), X(84), X(94), X(104)},   // 59 F1
    {X(60), X(85), X(95), X(105)},   // 60 F2
    {X(61), X(86), X(96), X(106)},   // 61 F3
    {X(62), X(87), X(97), X(107)},   // 62 F4
    {X(63), X(88), X(98), X(108)},   // 63 F5
    {X(64), X(89), X(99), X(109)},   // 64 F6
    {X(65), X(90), X(100), X(110)},  // 65 F7
    {X(66), X(91), X(101), X(111)},  // 66 F8
    {X(67), X(92), X(102), X(112)},  // 67 F9
    {X(68), X(93), X(103), X(113)},  // 68 F10
    {0, 0, 0, 0},                    // 69 Num Lock
    {0, 0, 0, 0},                    // 70 Scroll Lock
    {X(71), 0, X(119), 0},           // 71 keypad 7 / Home
    {X(72), 0, X(141), 0},           // 72 keypad 8 / Up
    {X(73), 0, X(132), 0},           // 73 keypad 9 / PgUp
    {0, 0, 0, 0},                    // 74 keypad minus
    {X(75), 0, X(115), 0},           // 75 keypad 4 / Left
    {X(76), 0, X(143), X(76)},       // 76 keypad 5
    {X(77), 0, X(116), 0},           // 77 keypad 6 / Right
    {0, 0, 0, 0},                    // 78 keypad plus
    {X(79), 0, X(117), 0},           // 79 keypad 1 / End
    {X(80), 0, X(145), 0},           // 80 keypad 2 / Down
    {X(81), 0, X(118), 0},           // 81 keypad 3 / PgDn
    {X(82), 0, X(146), 0},           // 82 keypad 0 / Ins
    {X(83), 0, X(147), 0},           // 83 keypad period / Del
    {0, 0, 0, 0},                    // 84
    {0, 0, 0, 0},                    // 85
    {0, 0, 0, 0},                    // 86
    {X(133), X(135), X(137), X(139)},  // 87 F11
    {X(134), X(136), X(138), X(140)},  // 88 F12
};

const EnhancedKeyRow EnhancedKeyTable[kEnhancedKeyRows] = {
    {28, {13, 13, 10, X(166)}},              // keypad Enter
    {53, {47, 63, X(149), X(164)}},          // keypad slash
    {71, {X(71), X(71), X(119), X(151)}},    // Home
    {72, {X(72), X(72), X(141), X(152)}},    // Up
    {73, {X(73), X(73), X(132), X(153)}},    // PgUp
    {75, {X(75), X(75), X(115), X(155)}},    // Left
    {77, {X(77), X(77), X(116), X(157)}},    // Right
    {79, {X(79), X(79), X(117), X(159)}},    // End
    {80, {X(80), X(80), X(145), X(160)}},    // Down
    {81, {X(81), X(81), X(118), X(161)}},    // PgDn
    {82, {X(82), X(82), X(146), X(162)}},    // Ins
    {83, {X(83), X(83), X(147), X(163)}},    // Del
};

const EnhancedKeyRow* FindEnhancedKey(uint16_t scan_code) {
  for (const EnhancedKeyRow& row : EnhancedKeyTable) {
    if (row.ScanCode == scan_code) return &row;
  }
  return nullptr;
}
