#pragma once
// A disk that keeps its files in memory and fails on demand: the n-th read,
// write, flush, size, truncate or close with a chosen error, a write that
// takes only part of its bytes, a disk that fills up or a file-size limit.
// It answers the existence test from the same files. Installs itself as
// disk and file lookup while it lives.
//
// Files behave as on POSIX: a handle stays with the file it opened, so a
// file replaced or removed under its name is still read whole through a
// handle opened before; each new file gets an identity of its own.
//
// A write that fails reports the bytes it still took, as a full disk does.
// Thread-safe (one lock), so exit processing may close files from another
// thread.

#include <cerrno>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "files/disk.h"
#include "files/file_lookup.h"

class FakeDisk : public Disk, public FileLookup {
 public:
  enum class Op { Open, Read, Write, Flush, Size, Truncate, Close, Identify, Sync, Rename, kCount };

  FakeDisk();
  ~FakeDisk() override;  // puts the system disk and lookup back if in use

  // The n-th call of op from now on (1 the next one) fails with error.
  // A failing write takes `taken` bytes first (at most what it was given).
  void FailNth(Op op, unsigned n, int error, size_t taken = 0);
  // The n-th write from now on takes only `bytes` bytes and reports no
  // failure: a short write, after which the writer must write the rest.
  void ShortWrite(unsigned n, size_t bytes);
  // Calls of op made so far.
  unsigned Calls(Op op) const;

  // Bytes that all files together may hold (ENOSPC past it), and bytes one
  // file may hold (EFBIG past it, as RLIMIT_FSIZE gives once SIGXFSZ is
  // ignored). A write takes what fits and fails when nothing does.
  void SetCapacity(size_t bytes);
  void SetFileSizeLimit(size_t bytes);

  // Sets the bytes of the file in place (it keeps its identity; a shorter
  // content is a truncation); creates it when missing.
  void Put(const std::string& name, const std::string& bytes);
  void Append(const std::string& name, const std::string& bytes);
  // A new file under the name, as a rename over it gives.
  void Replace(const std::string& name, const std::string& bytes);
  // Whether group or others may read the file (SharedWithOthers); files
  // are the owner's alone unless set.
  void SetShared(const std::string& name, bool shared);
  // The bytes synced (Sync) last, as a power cut would leave the file:
  // what was written after the last sync is lost.
  std::string Synced(const std::string& name) const;
  std::string Content(const std::string& name) const;  // empty when missing
  bool Has(const std::string& name) const;
  size_t OpenHandles() const;

  int Open(const std::string& name, DiskMode mode, std::unique_ptr<DiskHandle>* handle) override;
  int Rename(const std::string& from, const std::string& to) override;
  int Remove(const std::string& name) override;
  bool IsOrdinaryFile(const std::string& name) override;

 private:
  class Handle;
  struct Node {
    std::string bytes;
    std::string synced;
    uint64_t index = 0;
    bool shared = false;
  };
  struct Fault {
    unsigned at;  // call number of its op
    int error;    // 0: a short write
    size_t taken;
  };
  // The fault planned for this call of op, if any; counts the call.
  bool TakeFault(Op op, Fault* fault);
  size_t UsedBytes() const;
  std::shared_ptr<Node> NewNode();

  mutable std::mutex lock_;
  std::map<std::string, std::shared_ptr<Node>> files_;
  uint64_t next_index_ = 1;
  unsigned calls_[static_cast<int>(Op::kCount)] = {};
  std::vector<std::pair<Op, Fault>> faults_;
  size_t capacity_ = SIZE_MAX;
  size_t file_limit_ = SIZE_MAX;
  size_t open_handles_ = 0;
};
