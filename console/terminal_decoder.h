#pragma once
// Terminal input bytes to console key events, for the POSIX key source.
// Pure: the caller owns the bytes; nothing here touches a terminal.
//
// Mapping (US layout virtual-key and scan codes):
//  - printable ASCII: its key, SHIFT_PRESSED for the shifted characters;
//  - 1 to 26: Ctrl with the letter (the character is the control byte), except
//    8 and 127 (Backspace), 9 (Tab) and 13 (Enter); 10 is Ctrl+J, since the key
//    source turns off the CR-to-LF input mapping and Enter arrives as 13;
//  - 0, 28 to 31: Ctrl+2, Ctrl+backslash, Ctrl+], Ctrl+6, Ctrl+minus;
//  - ESC alone: the Escape key once no more bytes follow (until then it may
//    be the start of a sequence); ESC and a character: Alt with that
//    character's key;
//  - CSI and SS3 sequences of xterm-compatible terminals: cursor keys, Home,
//    End, Insert, Delete, PgUp, PgDn (ENHANCED_KEY), F1 to F12, Shift+Tab,
//    with the modifier parameter (2 Shift, 3 Alt, 5 Ctrl and their sums);
//  - the numeric keypad in application mode (SS3 p to y, j to o, M, X): the
//    keypad's digits, operators and Enter;
//  - 128 to 255: the character with no key of the tables (scan code
//    kForeignCharScanCode).
// Unknown sequences are swallowed whole.

#include <cstddef>
#include <cstdint>

#include "console/key_event.h"

// Above the table's last row, so the translation returns the character.
constexpr uint16_t kForeignCharScanCode = 0x100;

enum class DecodeOutcome {
  Key,         // press holds the key; used bytes make it up
  Incomplete,  // a known prefix: wait for more bytes
  Skipped,     // used bytes form no key (an unknown sequence)
};

struct DecodedInput {
  DecodeOutcome Outcome = DecodeOutcome::Incomplete;
  size_t Used = 0;
  KeyEvent Press;  // KeyDown, RepeatCount 1
};

// Decodes the first key from bytes[0..size). size must be at least 1. With
// no_more_bytes, a prefix that would otherwise be Incomplete is settled now:
// ESC alone is Escape, ESC ESC is Alt+Escape, ESC [ and ESC O become Alt+[
// and Alt+O, longer prefixes are skipped.
DecodedInput DecodeTerminalInput(const unsigned char* bytes, size_t size, bool no_more_bytes);

// Character that the US layout gives for a virtual key with no modifier.
uint16_t UsLayoutKeyChar(uint16_t virtual_key);
