#pragma once
// A terminal for the terminal key source: tests say whether the process is
// in the foreground, queue the bytes the next read returns, and count the
// mode changes and reads.

#include <cstring>
#include <string>

#include "console/terminal_keys.h"

class FakeTerminal : public TerminalDevice {
 public:
  bool InForeground() override { return foreground; }
  bool EnterKeyMode() override {
    ++key_mode_entries;
    return accepts_key_mode;
  }
  long Read(unsigned char* buffer, size_t size) override {
    ++reads;
    if (fails) return -1;
    const size_t n = waiting.size() < size ? waiting.size() : size;
    std::memcpy(buffer, waiting.data(), n);
    waiting.erase(0, n);
    return static_cast<long>(n);
  }

  bool foreground = true;
  bool accepts_key_mode = true;
  bool fails = false;
  std::string waiting;  // what the user typed and the next read returns
  int key_mode_entries = 0;
  int reads = 0;
};
