// Standard output on POSIX: write(1) behind the console queue.

#include <unistd.h>

#include "console/write_all.h"
#include "files/console_output.h"
#include "files/console_writer.h"

namespace {

// Blocks for as long as standard output takes nothing; only the console
// writer's thread calls it.
class PosixStandardOutput : public ConsoleOutput {
 public:
  bool Write(const char* data, size_t size) override { return WriteAll(STDOUT_FILENO, data, size); }
};

}  // namespace

ConsoleWriter* StandardOutputWriter() {
  static ConsoleWriter* writer = new ConsoleWriter(new PosixStandardOutput, kConsoleQueueBound);
  return writer;
}

ConsoleOutput* SystemConsoleOutput() { return StandardOutputWriter(); }
