// Standard output on POSIX: write(1) behind the console queue.

#include <errno.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

#include "files/console_output.h"
#include "files/console_writer.h"

namespace {

// Sent to the writing thread to break off a write that standard output does
// not take. SIGURG is ignored by default and nothing of ours sends it
// otherwise; its handler is installed only when the process ends, without
// SA_RESTART, so that the blocked write returns.
constexpr int kInterruptSignal = SIGURG;

void OnInterrupt(int) {}

// Blocks for as long as standard output takes nothing, until Interrupt;
// only the console writer's thread calls Write.
class PosixStandardOutput : public ConsoleOutput {
 public:
  bool Write(const char* data, size_t size) override {
    writer_.store(pthread_self());
    writing_.store(true);
    bool ok = true;
    while (size > 0) {
      if (interrupted_.load()) {
        ok = false;
        break;
      }
      const ssize_t written = ::write(STDOUT_FILENO, data, size);
      if (written < 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
          // A descriptor that came non-blocking from the parent: wait for
          // room, as a blocking one would.
          pollfd out{STDOUT_FILENO, POLLOUT, 0};
          if (poll(&out, 1, -1) >= 0 || errno == EINTR) continue;
        }
        ok = false;
        break;
      }
      data += written;
      size -= static_cast<size_t>(written);
    }
    writing_.store(false);
    return ok;
  }

  void Interrupt() override {
    if (!interrupted_.exchange(true)) {
      struct sigaction action {};
      action.sa_handler = OnInterrupt;
      sigemptyset(&action.sa_mask);
      action.sa_flags = 0;
      sigaction(kInterruptSignal, &action, nullptr);
    }
    if (writing_.load()) pthread_kill(writer_.load(), kInterruptSignal);
  }

 private:
  std::atomic<pthread_t> writer_{};
  std::atomic<bool> writing_{false};
  std::atomic<bool> interrupted_{false};
};

}  // namespace

ConsoleWriter* StandardOutputWriter() {
  static ConsoleWriter* writer = new ConsoleWriter(new PosixStandardOutput, kConsoleQueueBound);
  return writer;
}

ConsoleOutput* SystemConsoleOutput() { return StandardOutputWriter(); }

bool StandardErrorApartFromOutput() {
  struct stat out;
  struct stat err;
  if (fstat(STDOUT_FILENO, &out) != 0 || fstat(STDERR_FILENO, &err) != 0) return false;
  return S_ISREG(err.st_mode) || out.st_dev != err.st_dev || out.st_ino != err.st_ino;
}
