#pragma once
// The disk as the file table uses it: opening a file by its native name, and
// unbuffered reads, appends, cuts and closes on the open file. The file
// table's disk entries (disk_file.cpp) keep the 8192-byte buffer and the
// text reading; this seam is the system calls alone, so that a test can put
// in a disk that keeps files in memory and fails any call on demand.
// The POSIX and Win32 implementations live in disk_file_posix.cpp and
// disk_file_win32.cpp.
//
// Errors are the system's own non-zero codes (errno on POSIX, GetLastError
// on Windows); the file table turns them into its error numbers.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// Which file a name leads to, as the system tells files apart: the device
// (volume) and the file's number on it. Two handles with equal identities
// are the same file, so a follower sees that a log was replaced under its
// name. Both 0: not known (a file system that gives no numbers).
struct FileIdentity {
  uint64_t volume = 0;
  uint64_t index = 0;

  bool Known() const { return volume != 0 || index != 0; }
  bool operator==(const FileIdentity& other) const {
    return volume == other.volume && index == other.index;
  }
  bool operator!=(const FileIdentity& other) const { return !(*this == other); }
};

// One open file. Not thread-safe: the file table calls it under its lock.
// Every call blocks for as long as the system takes, and no longer.
class DiskHandle {
 public:
  virtual ~DiskHandle() = default;
  // Reads up to size bytes at the read position; *got is the count read,
  // 0 at the end of the file. Returns 0, or the error of a failed read
  // (*got is then 0).
  virtual int Read(char* data, size_t size, size_t* got) = 0;
  // Reads up to size bytes from offset on, leaving the read position where
  // it was; *got is 0 at or past the end. For a reader that goes back to
  // where it stopped while another program appends.
  virtual int ReadAt(int64_t offset, char* data, size_t size, size_t* got) = 0;
  // Appends bytes at the end of the file, whoever else wrote there since.
  // *written is the count that reached the file. A short write (fewer bytes
  // and 0) is no failure: the caller writes the rest. A failure returns the
  // error, with *written the bytes that did reach the file before it.
  virtual int Write(const char* data, size_t size, size_t* written) = 0;
  // Hands what Write took to the system. The system implementations hold
  // nothing back (their writes are the system's at once; they do not force
  // the bytes onto the medium, which would cost a disk round trip a record),
  // so they return 0; a file system that reports a write error late (a
  // network share, the fake disk) reports it here.
  virtual int Flush() = 0;
  // The length of the file now, in bytes.
  virtual int Size(int64_t* size) = 0;
  // The identity of the open file (see FileIdentity).
  virtual int Identify(FileIdentity* identity) = 0;
  // Forces what was written onto the medium (fsync, FlushFileBuffers): for
  // a small file that must survive a power cut, not for every log record.
  virtual int Sync() = 0;
  // *shared is true when anyone but the owner (group or others) may read
  // or write the file: a file holding a secret must be the owner's alone,
  // as ssh wants its keys. Windows reports false (its rights are ACLs).
  virtual int SharedWithOthers(bool* shared) = 0;
  // Cuts the file to length bytes (never longer than it is).
  virtual int Truncate(int64_t length) = 0;
  // Releases the file. The handle is closed afterwards whatever the result;
  // every later call fails.
  virtual int Close() = 0;
};

enum class DiskMode {
  Read,    // an existing file, read from its start; others may still
           // write, rename or delete it while it is open
  Append,  // created when missing; every write goes to its end
  Create,  // created, or emptied when it exists; private to its owner
           // (mode 0600) when it is created
};

class Disk {
 public:
  virtual ~Disk() = default;
  // Opens the file of that name (separators already native; a name with a
  // NUL byte never gets here). A folder or device is refused. Returns 0 and
  // the handle, or the error. Thread-safe; blocks as the system does.
  virtual int Open(const std::string& name, DiskMode mode,
                   std::unique_ptr<DiskHandle>* handle) = 0;
  // Gives the file from the name to, replacing a file there in one step (a
  // reader sees the old file or the new, never a mix), and makes the change
  // of the folder durable. Returns 0 or the error.
  virtual int Rename(const std::string& from, const std::string& to) = 0;
  // Removes the file of that name; 0 also when there was none.
  virtual int Remove(const std::string& name) = 0;
};

// The platform disk (POSIX or Win32).
Disk* SystemDisk();
// The disk in use; tests install a fake. nullptr puts the system disk back.
// Thread-safe (console/seam.h).
Disk* CurrentDisk();
void SetDisk(Disk* disk);
