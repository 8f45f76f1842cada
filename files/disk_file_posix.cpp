// The disk on POSIX: plain descriptors, no stdio, so that a failed write
// leaves no bytes behind in a library buffer that a later close would
// still write out after the file table has cut the file back.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/disk.h"

namespace {

class PosixDiskHandle : public DiskHandle {
 public:
  explicit PosixDiskHandle(int fd) : fd_(fd) {}
  ~PosixDiskHandle() override { Close(); }

  int Read(char* data, size_t size, size_t* got) override {
    *got = 0;
    ssize_t n;
    do {
      n = ::read(fd_, data, size);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return errno;
    *got = static_cast<size_t>(n);
    return 0;
  }

  int ReadAt(int64_t offset, char* data, size_t size, size_t* got) override {
    *got = 0;
    ssize_t n;
    do {
      n = ::pread(fd_, data, size, static_cast<off_t>(offset));
    } while (n < 0 && errno == EINTR);
    if (n < 0) return errno;
    *got = static_cast<size_t>(n);
    return 0;
  }

  int Write(const char* data, size_t size, size_t* written) override {
    *written = 0;
    ssize_t n;
    do {
      n = ::write(fd_, data, size);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return errno;
    *written = static_cast<size_t>(n);
    return 0;
  }

  int Flush() override { return fd_ < 0 ? EBADF : 0; }

  int Size(int64_t* size) override {
    struct stat info;
    if (::fstat(fd_, &info) != 0) return errno;
    *size = static_cast<int64_t>(info.st_size);
    return 0;
  }

  int Identify(FileIdentity* identity) override {
    struct stat info;
    if (::fstat(fd_, &info) != 0) return errno;
    // The inode number alone can be 0 on some file systems; the device
    // keeps the pair known.
    identity->volume = static_cast<uint64_t>(info.st_dev) + 1;
    identity->index = static_cast<uint64_t>(info.st_ino);
    return 0;
  }

  int Sync() override {
    int result;
    do {
      result = ::fsync(fd_);
    } while (result != 0 && errno == EINTR);
    return result == 0 ? 0 : errno;
  }

  int SharedWithOthers(bool* shared) override {
    struct stat info;
    if (::fstat(fd_, &info) != 0) return errno;
    *shared = (info.st_mode & (S_IRWXG | S_IRWXO)) != 0;
    return 0;
  }

  int Truncate(int64_t length) override {
    int result;
    do {
      result = ::ftruncate(fd_, static_cast<off_t>(length));
    } while (result != 0 && errno == EINTR);
    return result == 0 ? 0 : errno;
  }

  int Close() override {
    if (fd_ < 0) return EBADF;
    // Retrying close after EINTR could close a descriptor another thread
    // just got: the descriptor is gone either way on Linux.
    int result = ::close(fd_);
    fd_ = -1;
    return result == 0 || errno == EINTR ? 0 : errno;
  }

 private:
  int fd_;
};

class PosixDisk : public Disk {
 public:
  int Open(const std::string& name, DiskMode mode,
           std::unique_ptr<DiskHandle>* handle) override {
    // A log named after a terminal must not become our controlling one.
    int flags = O_CLOEXEC | O_NOCTTY;
    // Opened without waiting: a log that is a FIFO nobody reads would
    // otherwise hold up the start for good, the exit key dead; it fails
    // with ENXIO instead, as a log that cannot be opened. Writes wait again
    // afterwards, so a FIFO with a reader takes every record.
    const bool append = mode != DiskMode::Read;
    mode_t permissions = 0666;
    switch (mode) {
      case DiskMode::Read:
        flags |= O_RDONLY;
        break;
      case DiskMode::Append:
        flags |= O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK;
        break;
      case DiskMode::Create:
        flags |= O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK;
        permissions = 0600;
        break;
    }
    int fd;
    do {
      fd = ::open(name.c_str(), flags, permissions);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return errno;
    if (append) {
      const int status = ::fcntl(fd, F_GETFL);
      if (status == -1 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) == -1) {
        const int error = errno;
        ::close(fd);
        return error;
      }
    }
    // Linux opens a folder for reading; Windows does not, and neither do we.
    struct stat info;
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
      ::close(fd);
      return EISDIR;
    }
    *handle = std::make_unique<PosixDiskHandle>(fd);
    return 0;
  }

  int Rename(const std::string& from, const std::string& to) override {
    if (::rename(from.c_str(), to.c_str()) != 0) return errno;
    // The rename is durable once the folder that holds it is.
    size_t slash = to.rfind('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : to.substr(0, slash);
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    int result = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return result == EINVAL ? 0 : result;  // a file system that cannot sync folders
  }

  int Remove(const std::string& name) override {
    if (::unlink(name.c_str()) != 0 && errno != ENOENT) return errno;
    return 0;
  }
};

}  // namespace

Disk* SystemDisk() {
  static PosixDisk* disk = new PosixDisk;
  return disk;
}
