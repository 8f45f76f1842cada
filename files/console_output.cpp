#include "files/console_output.h"

#include <atomic>

namespace {
std::atomic<ConsoleOutput*> installed{nullptr};
}  // namespace

ConsoleOutput* CurrentConsoleOutput() {
  ConsoleOutput* output = installed.load();
  return output != nullptr ? output : SystemConsoleOutput();
}

void SetConsoleOutput(ConsoleOutput* output) { installed.store(output); }
