#pragma once
// A console keyboard that tests fill with events.

#include <deque>

#include "console/console_input.h"

class FakeConsoleInput : public ConsoleInput {
 public:
  FakeConsoleInput() { SetConsoleInput(this); }
  ~FakeConsoleInput() override {
    if (CurrentConsoleInput() == this) SetConsoleInput(nullptr);
  }

  void Prepare() override { ++prepared; }
  bool PeekEvent() override { return !events.empty(); }
  bool ReadEvent(InputRecord* record) override {
    if (events.empty()) return false;
    *record = events.front();
    events.pop_front();
    return true;
  }
  // US layout: letters give their upper case, digits and punctuation
  // themselves; the function and cursor keys give 0.
  uint16_t KeyCharLookup(uint16_t vk) override {
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z')) return vk;
    if (vk == 8 || vk == 9 || vk == 13 || vk == 27 || vk == 32) return vk;
    return 0;
  }
  void InstallControlHandler() override { ++handler_installs; }

  // A press and release of a key with a character (scan code from a small
  // US table where it matters to the caller, else 0).
  void PushKey(const KeyEvent& press) {
    InputRecord r;
    r.IsKey = true;
    r.Key = press;
    events.push_back(r);
  }
  // A plain character key press with no modifiers and scan code 0x39 (any
  // scan code without extended codes in the normal column behaves alike).
  void PushChar(unsigned char ch, uint16_t scan_code = 0x39) {
    KeyEvent e;
    e.KeyDown = true;
    e.RepeatCount = 1;
    e.VirtualKey = static_cast<uint16_t>(ch >= 'a' && ch <= 'z' ? ch - 32 : ch);
    e.ScanCode = scan_code;
    e.Char = ch;
    PushKey(e);
  }
  void PushOther() { events.push_back(InputRecord{}); }

  std::deque<InputRecord> events;
  int prepared = 0;
  int handler_installs = 0;
};
