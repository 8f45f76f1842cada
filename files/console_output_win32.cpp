#include <windows.h>

#include "files/console_output.h"

namespace {

// The standard output handle takes bytes as given: "\r\n" goes out as is.
class Win32ConsoleOutput : public ConsoleOutput {
 public:
  bool Write(const char* data, size_t size) override {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out == INVALID_HANDLE_VALUE || out == nullptr) return false;
    while (size > 0) {
      DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
      DWORD written = 0;
      if (!WriteFile(out, data, chunk, &written, nullptr) || written == 0) return false;
      data += written;
      size -= written;
    }
    return true;
  }
};

}  // namespace

ConsoleOutput* SystemConsoleOutput() {
  static Win32ConsoleOutput* output = new Win32ConsoleOutput;
  return output;
}
