// Terminal bytes to key events: single bytes, Alt as an ESC prefix, and the
// CSI and SS3 sequences of xterm-compatible terminals and the Linux console.

#include "console/terminal_decoder.h"

namespace {

constexpr unsigned char kEsc = 27;
// Longest sequence we wait for; anything longer is junk, not a key.
constexpr size_t kMaxSequence = 32;

struct KeySpot {
  uint16_t VirtualKey;
  uint16_t ScanCode;
};

// Virtual-key codes of the US punctuation keys.
constexpr uint16_t VK_OEM_1 = 0xBA;       // ; :
constexpr uint16_t VK_OEM_PLUS = 0xBB;    // = +
constexpr uint16_t VK_OEM_COMMA = 0xBC;   // , <
constexpr uint16_t VK_OEM_MINUS = 0xBD;   // - _
constexpr uint16_t VK_OEM_PERIOD = 0xBE;  // . >
constexpr uint16_t VK_OEM_2 = 0xBF;       // / ?
constexpr uint16_t VK_OEM_3 = 0xC0;       // ` ~
constexpr uint16_t VK_OEM_4 = 0xDB;       // [ {
constexpr uint16_t VK_OEM_5 = 0xDC;       // \ |
constexpr uint16_t VK_OEM_6 = 0xDD;       // ] }
constexpr uint16_t VK_OEM_7 = 0xDE;       // ' "

// Scan codes of the letters a to z.
constexpr uint16_t kLetterScan[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                      49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

struct Punctuation {
  char Plain;
  char Shifted;
  KeySpot Spot;
};
constexpr Punctuation kPunctuation[] = {
    {'1', '!', {'1', 2}},  {'2', '@', {'2', 3}},  {'3', '#', {'3', 4}},
    {'4', '$', {'4', 5}},  {'5', '%', {'5', 6}},  {'6', '^', {'6', 7}},
    {'7', '&', {'7', 8}},  {'8', '*', {'8', 9}},  {'9', '(', {'9', 10}},
    {'0', ')', {'0', 11}}, {'-', '_', {VK_OEM_MINUS, 12}}, {'=', '+', {VK_OEM_PLUS, 13}},
    {'[', '{', {VK_OEM_4, 26}}, {']', '}', {VK_OEM_6, 27}}, {';', ':', {VK_OEM_1, 39}},
    {'\'', '"', {VK_OEM_7, 40}}, {'`', '~', {VK_OEM_3, 41}}, {'\\', '|', {VK_OEM_5, 43}},
    {',', '<', {VK_OEM_COMMA, 51}}, {'.', '>', {VK_OEM_PERIOD, 52}}, {'/', '?', {VK_OEM_2, 53}},
    {' ', 0, {0x20, 57}},
};

KeyEvent Press(uint16_t virtual_key, uint16_t scan_code, uint8_t ch, uint32_t state) {
  KeyEvent e;
  e.KeyDown = true;
  e.RepeatCount = 1;
  e.VirtualKey = virtual_key;
  e.ScanCode = scan_code;
  e.Char = ch;
  e.ControlState = state;
  return e;
}

DecodedInput Key(const KeyEvent& press, size_t used) {
  DecodedInput d;
  d.Outcome = DecodeOutcome::Key;
  d.Used = used;
  d.Press = press;
  return d;
}

DecodedInput Skip(size_t used) {
  DecodedInput d;
  d.Outcome = DecodeOutcome::Skipped;
  d.Used = used;
  return d;
}

DecodedInput Wait() { return DecodedInput(); }

// One byte that is not ESC.
KeyEvent SingleByteKey(unsigned char b) {
  if (b >= 'a' && b <= 'z') return Press(static_cast<uint16_t>(b - 32), kLetterScan[b - 'a'], b, 0);
  if (b >= 'A' && b <= 'Z') return Press(b, kLetterScan[b - 'A'], b, SHIFT_PRESSED);
  for (const Punctuation& p : kPunctuation) {
    if (b == static_cast<unsigned char>(p.Plain)) return Press(p.Spot.VirtualKey, p.Spot.ScanCode, b, 0);
    if (p.Shifted != 0 && b == static_cast<unsigned char>(p.Shifted)) {
      return Press(p.Spot.VirtualKey, p.Spot.ScanCode, b, SHIFT_PRESSED);
    }
  }
  switch (b) {
    case 8:
    case 127: return Press(8, 14, 8, 0);  // Backspace
    case 9: return Press(9, 15, 9, 0);
    case 13: return Press(13, 28, 13, 0);
    case 0: return Press('2', 3, 0, LEFT_CTRL_PRESSED);
    case 28: return Press(VK_OEM_5, 43, b, LEFT_CTRL_PRESSED);
    case 29: return Press(VK_OEM_6, 27, b, LEFT_CTRL_PRESSED);
    case 30: return Press('6', 7, b, LEFT_CTRL_PRESSED | SHIFT_PRESSED);
    case 31: return Press(VK_OEM_MINUS, 12, b, LEFT_CTRL_PRESSED | SHIFT_PRESSED);
    default: break;
  }
  if (b >= 1 && b <= 26) return Press(static_cast<uint16_t>('A' + b - 1), kLetterScan[b - 1], b, LEFT_CTRL_PRESSED);
  return Press(0, kForeignCharScanCode, b, 0);  // 128 to 255
}

// Modifier parameter of xterm: 1 + (1 Shift, 2 Alt, 4 Ctrl, 8 Meta as Alt).
uint32_t ModifierFlags(unsigned parameter) {
  if (parameter < 2) return 0;
  const unsigned bits = parameter - 1;
  uint32_t state = 0;
  if (bits & 1) state |= SHIFT_PRESSED;
  if (bits & (2 | 8)) state |= LEFT_ALT_PRESSED;
  if (bits & 4) state |= LEFT_CTRL_PRESSED;
  return state;
}

KeyEvent Enhanced(uint16_t vk, uint16_t scan, uint32_t state) {
  return Press(vk, scan, 0, state | ENHANCED_KEY);
}

KeyEvent FunctionKey(int n, uint32_t state) {  // n 1 to 12
  const uint16_t scan = static_cast<uint16_t>(n <= 10 ? 58 + n : 76 + n);
  return Press(static_cast<uint16_t>(111 + n), scan, 0, state);
}

// Keys named by a final letter (CSI or SS3); false for an unknown letter.
bool LetterKey(unsigned char final_byte, uint32_t state, KeyEvent* out) {
  switch (final_byte) {
    case 'A': *out = Enhanced(38, 72, state); return true;  // Up
    case 'B': *out = Enhanced(40, 80, state); return true;  // Down
    case 'C': *out = Enhanced(39, 77, state); return true;  // Right
    case 'D': *out = Enhanced(37, 75, state); return true;  // Left
    case 'H': *out = Enhanced(36, 71, state); return true;  // Home
    case 'F': *out = Enhanced(35, 79, state); return true;  // End
    case 'E': *out = Press(12, 76, 0, state); return true;  // keypad 5
    case 'P': *out = FunctionKey(1, state); return true;
    case 'Q': *out = FunctionKey(2, state); return true;
    case 'R': *out = FunctionKey(3, state); return true;
    case 'S': *out = FunctionKey(4, state); return true;
    case 'Z': *out = Press(9, 15, 9, state | SHIFT_PRESSED); return true;  // Shift+Tab
    default: return false;
  }
}

// The numeric keypad in application mode (SS3 and a lower-case letter, and
// SS3 M for Enter): the keys a Windows console gives with Num Lock on.
bool KeypadKey(unsigned char final_byte, uint32_t state, KeyEvent* out) {
  // Scan codes of keypad 0 to 9.
  static constexpr uint16_t kDigitScan[10] = {82, 79, 80, 81, 75, 76, 77, 71, 72, 73};
  if (final_byte >= 'p' && final_byte <= 'y') {
    const int digit = final_byte - 'p';
    *out = Press(static_cast<uint16_t>(96 + digit), kDigitScan[digit],
                 static_cast<uint8_t>('0' + digit), state);
    return true;
  }
  switch (final_byte) {
    case 'M': *out = Press(13, 28, 13, state | ENHANCED_KEY); return true;  // Enter
    case 'j': *out = Press(106, 55, '*', state); return true;
    case 'k': *out = Press(107, 78, '+', state); return true;
    case 'l': *out = Press(108, 83, ',', state); return true;  // separator
    case 'm': *out = Press(109, 74, '-', state); return true;
    case 'n': *out = Press(110, 83, '.', state); return true;
    case 'o': *out = Press(111, 53, '/', state | ENHANCED_KEY); return true;
    case 'X': *out = Press(VK_OEM_PLUS, 13, '=', state); return true;  // keypad =
    default: return false;
  }
}

// Keys of the form CSI number ~.
bool TildeKey(unsigned number, uint32_t state, KeyEvent* out) {
  switch (number) {
    case 1:
    case 7: *out = Enhanced(36, 71, state); return true;  // Home
    case 2: *out = Enhanced(45, 82, state); return true;  // Insert
    case 3: *out = Enhanced(46, 83, state); return true;  // Delete
    case 4:
    case 8: *out = Enhanced(35, 79, state); return true;  // End
    case 5: *out = Enhanced(33, 73, state); return true;  // PgUp
    case 6: *out = Enhanced(34, 81, state); return true;  // PgDn
    case 11: case 12: case 13: case 14: case 15:
      *out = FunctionKey(static_cast<int>(number) - 10, state); return true;
    case 17: case 18: case 19: case 20: case 21:
      *out = FunctionKey(static_cast<int>(number) - 11, state); return true;
    case 23: case 24:
      *out = FunctionKey(static_cast<int>(number) - 12, state); return true;
    default: return false;
  }
}

// Parameters "a;b" of a sequence (digits and semicolons only).
struct Parameters {
  unsigned Values[2] = {0, 0};
  int Count = 0;
  bool Plain = true;  // only digits and semicolons, at most two values
};

Parameters ReadParameters(const unsigned char* p, size_t n) {
  Parameters params;
  if (n == 0) return params;
  params.Count = 1;
  for (size_t i = 0; i < n; ++i) {
    if (p[i] == ';') {
      if (params.Count == 2) params.Plain = false;
      else params.Count = 2;
    } else if (p[i] >= '0' && p[i] <= '9') {
      unsigned& v = params.Values[params.Count - 1];
      if (v < 10000) v = v * 10 + (p[i] - '0');
    } else {
      params.Plain = false;
    }
  }
  return params;
}

// bytes[0..1] are ESC [ or ESC O.
DecodedInput DecodeSequence(const unsigned char* bytes, size_t size, bool no_more_bytes) {
  const bool csi = bytes[1] == '[';
  size_t i = 2;
  // The Linux console sends F1 to F5 as ESC [ [ A to E.
  if (csi && size > 2 && bytes[2] == '[') {
    if (size == 3) return no_more_bytes ? Skip(3) : Wait();
    const unsigned char f = bytes[3];
    if (f >= 'A' && f <= 'E') return Key(FunctionKey(f - 'A' + 1, 0), 4);
    return Skip(f >= 0x40 && f <= 0x7E ? 4 : 3);
  }
  while (i < size && bytes[i] >= 0x30 && bytes[i] <= 0x3F) ++i;  // parameters
  const size_t parameters_end = i;
  while (i < size && bytes[i] >= 0x20 && bytes[i] <= 0x2F) ++i;  // intermediates
  if (i == size) {
    if (size >= kMaxSequence) return Skip(size);
    if (!no_more_bytes) return Wait();
    if (size == 2) {  // a lone ESC [ or ESC O: Alt with that character
      KeyEvent k = SingleByteKey(bytes[1]);
      k.ControlState |= LEFT_ALT_PRESSED;
      return Key(k, 2);
    }
    return Skip(size);
  }
  const unsigned char final_byte = bytes[i];
  if (final_byte < 0x40 || final_byte > 0x7E) return Skip(i);  // broken off by a stray byte
  const size_t used = i + 1;
  if (parameters_end != i) return Skip(used);  // intermediates: no key of ours
  const Parameters params = ReadParameters(bytes + 2, parameters_end - 2);
  if (!params.Plain) return Skip(used);
  KeyEvent key;
  if (final_byte == '~') {
    if (!csi || params.Count == 0) return Skip(used);
    const uint32_t state = params.Count == 2 ? ModifierFlags(params.Values[1]) : 0;
    return TildeKey(params.Values[0], state, &key) ? Key(key, used) : Skip(used);
  }
  // CSI 1;m X, and SS3 m X from some terminals.
  unsigned modifier = 0;
  if (params.Count == 2) modifier = params.Values[1];
  else if (params.Count == 1 && !csi) modifier = params.Values[0];
  else if (params.Count == 1 && params.Values[0] > 1) return Skip(used);
  if (!csi && KeypadKey(final_byte, ModifierFlags(modifier), &key)) return Key(key, used);
  return LetterKey(final_byte, ModifierFlags(modifier), &key) ? Key(key, used) : Skip(used);
}

}  // namespace

DecodedInput DecodeTerminalInput(const unsigned char* bytes, size_t size, bool no_more_bytes) {
  if (size == 0) return Wait();
  if (bytes[0] != kEsc) return Key(SingleByteKey(bytes[0]), 1);
  if (size == 1) {
    // Nothing follows yet: the rest of a sequence may still be on its way.
    if (!no_more_bytes) return Wait();
    return Key(Press(27, 1, 27, 0), 1);  // the Escape key
  }
  if (bytes[1] == '[' || bytes[1] == 'O') return DecodeSequence(bytes, size, no_more_bytes);
  if (bytes[1] == kEsc) {
    // ESC ESC [ ... is Alt with a sequence key; ESC ESC alone is Alt+Escape.
    if (size > 2 && (bytes[2] == '[' || bytes[2] == 'O')) {
      DecodedInput inner = DecodeSequence(bytes + 1, size - 1, no_more_bytes);
      if (inner.Outcome == DecodeOutcome::Incomplete) return inner;
      inner.Used += 1;
      inner.Press.ControlState |= LEFT_ALT_PRESSED;
      return inner;
    }
    if (size == 2 && !no_more_bytes) return Wait();
    return Key(Press(27, 1, 27, LEFT_ALT_PRESSED), 2);
  }
  KeyEvent k = SingleByteKey(bytes[1]);
  k.ControlState |= LEFT_ALT_PRESSED;
  return Key(k, 2);
}

uint16_t UsLayoutKeyChar(uint16_t virtual_key) {
  const uint16_t vk = virtual_key;
  if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z')) return vk;
  for (const Punctuation& p : kPunctuation) {
    if (p.Spot.VirtualKey == vk) return static_cast<unsigned char>(p.Plain);
  }
  switch (vk) {
    case 8: case 9: case 13: case 27: return vk;
    case 106: return '*';
    case 107: return '+';
    case 109: return '-';
    case 110: return '.';
    case 111: return '/';
    default: break;
  }
  if (vk >= 96 && vk <= 105) return static_cast<uint16_t>('0' + vk - 96);
  return 0;
}
