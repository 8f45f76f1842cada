#pragma once
// Captures everything printed to the console.

#include <string>

#include "files/console_output.h"

class FakeConsoleOutput : public ConsoleOutput {
 public:
  FakeConsoleOutput() { SetConsoleOutput(this); }
  ~FakeConsoleOutput() override {
    if (CurrentConsoleOutput() == this) SetConsoleOutput(nullptr);
  }
  bool Write(const char* data, size_t size) override {
    text.append(data, size);
    ++writes;
    return !fail;
  }
  std::string Take() {
    std::string out;
    out.swap(text);
    return out;
  }

  std::string text;
  unsigned writes = 0;
  bool fail = false;
};
