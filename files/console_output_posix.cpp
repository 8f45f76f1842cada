#include <errno.h>
#include <poll.h>
#include <unistd.h>

#include "files/console_output.h"

namespace {

class PosixConsoleOutput : public ConsoleOutput {
 public:
  bool Write(const char* data, size_t size) override {
    while (size > 0) {
      ssize_t written = ::write(STDOUT_FILENO, data, size);
      if (written < 0) {
        if (errno == EINTR) continue;
        // Standard output may come non-blocking from the parent: wait until
        // it takes more instead of dropping the rest of the line.
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
          pollfd out{STDOUT_FILENO, POLLOUT, 0};
          if (poll(&out, 1, -1) >= 0 || errno == EINTR) continue;
        }
        return false;
      }
      data += written;
      size -= static_cast<size_t>(written);
    }
    return true;
  }
};

}  // namespace

ConsoleOutput* SystemConsoleOutput() {
  static PosixConsoleOutput* output = new PosixConsoleOutput;
  return output;
}
