// The change watch on Linux: one inotify descriptor for the watched folders
// and a pipe that Wake writes to (write is async-signal-safe), both waited
// on with poll. Events are drained and thrown away: the follower looks at
// its files itself. A full event queue (IN_Q_OVERFLOW) is a change too.

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include "follow/change_watch.h"

namespace {

constexpr uint32_t kFolderEvents = IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO |
                                   IN_MOVED_FROM | IN_DELETE | IN_ATTRIB | IN_DELETE_SELF |
                                   IN_MOVE_SELF;

void Drain(int fd) {
  char buffer[4096];
  while (::read(fd, buffer, sizeof buffer) > 0) {
  }
}

class InotifyChangeWatch : public ChangeWatch {
 public:
  InotifyChangeWatch() {
    inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (::pipe2(wake_, O_NONBLOCK | O_CLOEXEC) != 0) wake_[0] = wake_[1] = -1;
  }
  ~InotifyChangeWatch() override {
    for (int fd : {inotify_, wake_[0], wake_[1]}) {
      if (fd >= 0) ::close(fd);
    }
  }

  int Watch(const std::string& folder) override {
    std::string name = folder.empty() ? "." : folder;
    if (inotify_ < 0) {
      unwatched_.insert(name);
      return ENOSYS;
    }
    if (::inotify_add_watch(inotify_, name.c_str(), kFolderEvents) < 0) {
      int error = errno;
      unwatched_.insert(name);
      return error;
    }
    unwatched_.erase(name);
    return 0;
  }

  void Wait(unsigned timeout_ms) override {
    // A folder that could not be watched may exist by now.
    for (auto it = unwatched_.begin(); it != unwatched_.end();) {
      if (inotify_ >= 0 && ::inotify_add_watch(inotify_, it->c_str(), kFolderEvents) >= 0) {
        it = unwatched_.erase(it);
      } else {
        ++it;
      }
    }
    if (!unwatched_.empty()) timeout_ms = std::min(timeout_ms, kUnwatchedPollMs);
    struct pollfd fds[2] = {{inotify_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    // A signal (EINTR) ends the wait early, as a change does: the caller
    // looks at its stop flag and waits again.
    ::poll(fds, 2, static_cast<int>(timeout_ms));
    if (inotify_ >= 0) Drain(inotify_);
    if (wake_[0] >= 0) Drain(wake_[0]);
  }

  void Wake() override {
    if (wake_[1] < 0) return;
    char byte = 1;
    ssize_t ignored = ::write(wake_[1], &byte, 1);  // a full pipe wakes as well
    (void)ignored;
  }

 private:
  int inotify_ = -1;
  int wake_[2] = {-1, -1};
  std::set<std::string> unwatched_;
};

}  // namespace

std::unique_ptr<ChangeWatch> NewSystemChangeWatch() {
  return std::make_unique<InotifyChangeWatch>();
}
