// The write-everything loop for POSIX descriptors.

#include "console/write_all.h"

#include <errno.h>
#include <poll.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

// Both functions write from the front and advance data past what the system took, so a short write
// resumes at the next byte; false can therefore come after part of the data went out. WriteAll
// waits without limit, WriteAllWithin until a deadline.
bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        pollfd out{fd, POLLOUT, 0};
        // Any poll result leads back to write, which then reports an error on the descriptor
        // itself.
        if (poll(&out, 1, -1) >= 0 || errno == EINTR) continue;
      }
      return false;
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

namespace {

long long MonotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // 2 s and 345678901 ns give 2345.
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

bool WriteAllWithin(int fd, const char* data, size_t size, unsigned limit_ms) {
  struct stat info;
  // A regular file always polls as ready, so the limit is not applied to it.
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) return WriteAll(fd, data, size);
  const long long give_up = MonotonicMs() + limit_ms;
  while (size > 0) {
    // Taken anew each round, so that interruptions and single-byte writes share one limit: 150 ms
    // into 200, poll gets 50.
    const long long left = give_up - MonotonicMs();
    if (left <= 0) return false;
    pollfd out{fd, POLLOUT, 0};
    const int ready = poll(&out, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || (out.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return false;
    // One byte fits wherever poll reports room, so this write cannot block
    // unless another writer took the room in between.
    const ssize_t written = ::write(fd, data, 1);
    if (written < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return false;
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}
