// Standard output on Windows: WriteFile to the standard output handle behind
// the console queue.

#include <windows.h>

#include "files/console_output.h"
#include "files/console_writer.h"

namespace {

// The standard output handle takes bytes as given: "\r\n" goes out as is.
// Blocks for as long as the handle takes nothing (a console in selection
// mode, a full pipe); only the console writer's thread calls it.
class Win32StandardOutput : public ConsoleOutput {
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

ConsoleWriter* StandardOutputWriter() {
  static ConsoleWriter* writer = new ConsoleWriter(new Win32StandardOutput, kConsoleQueueBound);
  return writer;
}

ConsoleOutput* SystemConsoleOutput() { return StandardOutputWriter(); }
