#pragma once
// A console key event record, as the Windows console delivers it and as the
// POSIX key source builds it from terminal bytes.

#include <cstdint>

constexpr uint32_t RIGHT_ALT_PRESSED = 0x0001;
constexpr uint32_t LEFT_ALT_PRESSED = 0x0002;
constexpr uint32_t RIGHT_CTRL_PRESSED = 0x0004;
constexpr uint32_t LEFT_CTRL_PRESSED = 0x0008;
constexpr uint32_t SHIFT_PRESSED = 0x0010;
constexpr uint32_t ENHANCED_KEY = 0x0100;

struct KeyEvent {
  bool KeyDown = false;
  uint16_t RepeatCount = 0;
  uint16_t VirtualKey = 0;
  uint16_t ScanCode = 0;
  uint8_t Char = 0;  // 0: none
  uint32_t ControlState = 0;
};

// One console input record: key events are translated, all others dropped.
struct InputRecord {
  bool IsKey = false;
  KeyEvent Key;
};

// Console control event types.
constexpr uint32_t CTRL_C_EVENT_TYPE = 0;
constexpr uint32_t CTRL_BREAK_EVENT_TYPE = 1;
constexpr uint32_t CTRL_CLOSE_EVENT_TYPE = 2;
constexpr uint32_t CTRL_LOGOFF_EVENT_TYPE = 5;
constexpr uint32_t CTRL_SHUTDOWN_EVENT_TYPE = 6;
