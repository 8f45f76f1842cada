#pragma once
// Key logic against a scripted console: a fresh queue and number entry for
// every test, and helpers that build key events.

#include <gtest/gtest.h>

#include <string>

#include "console/keys.h"
#include "tests/fakes/fake_console_input.h"

inline KeyEvent KeyPress(uint16_t scan, uint16_t vk, uint8_t ch, uint32_t state = 0,
                         uint16_t repeat = 1) {
  KeyEvent e;
  e.KeyDown = true;
  e.RepeatCount = repeat;
  e.VirtualKey = vk;
  e.ScanCode = scan;
  e.Char = ch;
  e.ControlState = state;
  return e;
}

inline KeyEvent KeyRelease(uint16_t scan, uint16_t vk, uint8_t ch, uint32_t state = 0) {
  KeyEvent e = KeyPress(scan, vk, ch, state);
  e.KeyDown = false;
  return e;
}

inline std::string Extended(int n) { return std::string{'\xff', static_cast<char>(n)}; }
inline std::string Plain(int c) { return std::string(1, static_cast<char>(c)); }

class KeyTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetKeyState(); }
  void TearDown() override { ResetKeyState(); }

  // Every key text that is pending now, oldest first.
  std::vector<std::string> DrainKeys() {
    std::vector<std::string> keys;
    for (std::string k = PollKey(); !k.empty(); k = PollKey()) keys.push_back(k);
    return keys;
  }

  FakeConsoleInput console;
};
