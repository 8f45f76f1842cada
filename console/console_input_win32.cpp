// The Windows console as the key source.

// Our key-event constants carry the same names as the macros of <windows.h>;
// declared first, they keep their own definitions and the macros agree.
#include "console/console_input.h"
#include "console/keys.h"
#include "console/runtime.h"

#include <windows.h>

namespace {

BOOL WINAPI ControlHandler(DWORD type) { return OnConsoleControl(type) ? TRUE : FALSE; }

// Runs in exit processing, also from a signal: a single system call.
void RemoveControlHandler() { SetConsoleCtrlHandler(ControlHandler, FALSE); }

class Win32ConsoleInput : public ConsoleInput {
 public:
  void Prepare() override {
    input_ = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    // Standard input that is not a console (a file, /dev/null) never reports
    // an event, so polls stay empty instead of reading the redirected data.
    if (input_ == nullptr || input_ == INVALID_HANDLE_VALUE || !GetConsoleMode(input_, &mode)) {
      console_ = false;
      return;
    }
    console_ = true;
    SetConsoleMode(input_, mode | ENABLE_PROCESSED_INPUT);
  }

  bool PeekEvent() override {
    if (!console_) return false;
    INPUT_RECORD record;
    DWORD count = 0;
    return PeekConsoleInputA(input_, &record, 1, &count) && count > 0;
  }

  bool ReadEvent(InputRecord* out) override {
    if (!console_) return false;
    INPUT_RECORD record;
    DWORD count = 0;
    if (!ReadConsoleInputA(input_, &record, 1, &count) || count == 0) return false;
    *out = InputRecord();
    if (record.EventType != KEY_EVENT) return true;
    const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
    out->IsKey = true;
    out->Key.KeyDown = key.bKeyDown != FALSE;
    out->Key.RepeatCount = key.wRepeatCount;
    out->Key.VirtualKey = key.wVirtualKeyCode;
    out->Key.ScanCode = key.wVirtualScanCode;
    out->Key.Char = static_cast<uint8_t>(key.uChar.AsciiChar);
    out->Key.ControlState = key.dwControlKeyState;
    return true;
  }

  uint16_t KeyCharLookup(uint16_t virtual_key) override {
    return static_cast<uint16_t>(MapVirtualKeyA(virtual_key, MAPVK_VK_TO_CHAR) & 0xFFFF);
  }

  void InstallControlHandler() override {
    SetConsoleRestoreHook(RemoveControlHandler);
    SetConsoleCtrlHandler(ControlHandler, TRUE);
  }

 private:
  HANDLE input_ = nullptr;
  bool console_ = false;
};

}  // namespace

ConsoleInput* SystemConsoleInput() {
  static Win32ConsoleInput* input = new Win32ConsoleInput;
  return input;
}
