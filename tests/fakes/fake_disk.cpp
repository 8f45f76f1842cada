// The in-memory disk with its fault injection.

#include "tests/fakes/fake_disk.h"

#include <algorithm>

// Keeps each file as a shared node of bytes, found by name in a map, and hands out handles that
// hold the node itself. A counted operation takes the disk's lock, passes through TakeFault, which
// counts the call and may hand back a planned failure, and only then works on the node. Tests plan
// faults, set limits and look at the bytes through the disk object. Handles keep a plain pointer
// to the disk, so it must outlive them.
class FakeDisk::Handle : public DiskHandle {
 public:
  Handle(FakeDisk* disk, std::shared_ptr<Node> node) : disk_(disk), node_(std::move(node)) {}
  ~Handle() override {
    // This counts as a Close call and can use up a fault planned for one; its error is lost here.
    if (open_) Close();
  }

  int Read(char* data, size_t size, size_t* got) override {
    std::lock_guard<std::mutex> guard(disk_->lock_);
    int error = CopyOut(static_cast<int64_t>(at_), data, size, got);
    // CopyOut sets the count to 0 before it can fail, so a failed read leaves the position where
    // it was.
    at_ += *got;
    return error;
  }

  int ReadAt(int64_t offset, char* data, size_t size, size_t* got) override {
    std::lock_guard<std::mutex> guard(disk_->lock_);
    // Leaves the position of Read alone, but counts as a Read call for planned faults.
    return CopyOut(offset, data, size, got);
  }

  int Write(const char* data, size_t size, size_t* written) override {
    *written = 0;
    std::lock_guard<std::mutex> guard(disk_->lock_);
    Fault fault;
    // Taken before the check for a closed handle, so a write on a closed handle still counts and
    // uses up its fault.
    bool faulty = disk_->TakeFault(Op::Write, &fault);
    if (!open_) return EBADF;
    std::string& file = node_->bytes;
    size_t take = faulty ? std::min(size, fault.taken) : size;
    int error = faulty ? fault.error : 0;
    // Room left on the disk and in the file decides how much goes in.
    size_t room_disk = disk_->capacity_ - std::min(disk_->capacity_, disk_->UsedBytes());
    // The min keeps the unsigned subtraction from wrapping when a limit is set below what is
    // already stored: limit 10 with 12 bytes gives room 0.
    size_t room_file = disk_->file_limit_ - std::min(disk_->file_limit_, file.size());
    if (take > room_disk) {
      take = room_disk;
      // With room for 3, a write of 5 takes 3 and succeeds; the next one takes nothing and fails.
      // A planned error is kept in preference to this one.
      if (take == 0 && error == 0) error = ENOSPC;
    }
    if (take > room_file) {
      take = room_file;
      if (take == 0 && error == 0) error = EFBIG;
    }
    // Writes go to the end of the file whatever the read position is.
    file.append(data, take);
    *written = take;
    return error;
  }

  int Flush() override { return Simple(Op::Flush); }

  int Size(int64_t* size) override {
    std::lock_guard<std::mutex> guard(disk_->lock_);
    Fault fault;
    if (disk_->TakeFault(Op::Size, &fault)) return fault.error;
    if (!open_) return EBADF;
    *size = static_cast<int64_t>(node_->bytes.size());
    return 0;
  }

  int Identify(FileIdentity* identity) override {
    std::lock_guard<std::mutex> guard(disk_->lock_);
    Fault fault;
    if (disk_->TakeFault(Op::Identify, &fault)) return fault.error;
    if (!open_) return EBADF;
    identity->volume = 1;
    identity->index = node_->index;
    return 0;
  }

  int Sync() override {
    std::lock_guard<std::mutex> guard(disk_->lock_);
    Fault fault;
    if (disk_->TakeFault(Op::Sync, &fault)) return fault.error;
    if (!open_) return EBADF;
    node_->synced = node_->bytes;
    return 0;
  }

  int SharedWithOthers(bool* shared) override {
    std::lock_guard<std::mutex> guard(disk_->lock_);
    if (!open_) return EBADF;
    *shared = node_->shared;
    return 0;
  }

  int Truncate(int64_t length) override {
    std::lock_guard<std::mutex> guard(disk_->lock_);
    Fault fault;
    if (disk_->TakeFault(Op::Truncate, &fault)) return fault.error;
    if (!open_) return EBADF;
    std::string& file = node_->bytes;
    // Can only shorten: a length past the end is refused, not filled with zeros.
    if (length < 0 || static_cast<size_t>(length) > file.size()) return EINVAL;
    file.resize(static_cast<size_t>(length));
    return 0;
  }

  int Close() override {
    std::lock_guard<std::mutex> guard(disk_->lock_);
    Fault fault;
    bool faulty = disk_->TakeFault(Op::Close, &fault);
    if (!open_) return EBADF;
    open_ = false;
    --disk_->open_handles_;
    // A planned failure is reported after the handle has been closed, so a second Close gives
    // EBADF and the open count drops just once.
    return faulty ? fault.error : 0;
  }

 private:
  // Under the disk's lock.
  int CopyOut(int64_t offset, char* data, size_t size, size_t* got) {
    *got = 0;
    Fault fault;
    if (disk_->TakeFault(Op::Read, &fault)) return fault.error;
    if (!open_) return EBADF;
    if (offset < 0) return EINVAL;
    const std::string& file = node_->bytes;
    size_t from = static_cast<size_t>(offset);
    // Reading at or past the end succeeds with 0 bytes, also when the file was truncated below the
    // read position.
    if (from >= file.size()) return 0;
    *got = std::min(size, file.size() - from);
    file.copy(data, *got, from);
    return 0;
  }

  int Simple(Op op) {
    std::lock_guard<std::mutex> guard(disk_->lock_);
    Fault fault;
    if (disk_->TakeFault(op, &fault)) return fault.error;
    return open_ ? 0 : EBADF;
  }

  FakeDisk* disk_;
  std::shared_ptr<Node> node_;
  size_t at_ = 0;
  bool open_ = true;
};

FakeDisk::FakeDisk() {
  SetDisk(this);
  SetFileLookup(this);
}

FakeDisk::~FakeDisk() {
  if (CurrentDisk() == this) SetDisk(nullptr);
  if (CurrentFileLookup() == this) SetFileLookup(nullptr);
}

void FakeDisk::FailNth(Op op, unsigned n, int error, size_t taken) {
  std::lock_guard<std::mutex> guard(lock_);
  // Stored as an absolute call number: after 3 calls, n = 2 plans call 5. With n = 0 the fault
  // would never be met, since that call is already counted.
  faults_.push_back({op, Fault{calls_[static_cast<int>(op)] + n, error, taken}});
}

void FakeDisk::ShortWrite(unsigned n, size_t bytes) {
  std::lock_guard<std::mutex> guard(lock_);
  faults_.push_back({Op::Write, Fault{calls_[static_cast<int>(Op::Write)] + n, 0, bytes}});
}

unsigned FakeDisk::Calls(Op op) const {
  std::lock_guard<std::mutex> guard(lock_);
  return calls_[static_cast<int>(op)];
}

void FakeDisk::SetCapacity(size_t bytes) {
  std::lock_guard<std::mutex> guard(lock_);
  capacity_ = bytes;
}

void FakeDisk::SetFileSizeLimit(size_t bytes) {
  std::lock_guard<std::mutex> guard(lock_);
  file_limit_ = bytes;
}

void FakeDisk::Put(const std::string& name, const std::string& bytes) {
  std::lock_guard<std::mutex> guard(lock_);
  std::shared_ptr<Node>& node = files_[name];
  // Indexing the map adds an empty pointer for a new name, which must be filled before use.
  if (!node) node = NewNode();
  node->bytes = bytes;
}

void FakeDisk::Append(const std::string& name, const std::string& bytes) {
  std::lock_guard<std::mutex> guard(lock_);
  std::shared_ptr<Node>& node = files_[name];
  if (!node) node = NewNode();
  node->bytes += bytes;
}

void FakeDisk::Replace(const std::string& name, const std::string& bytes) {
  std::lock_guard<std::mutex> guard(lock_);
  std::shared_ptr<Node> node = NewNode();
  node->bytes = bytes;
  // Handles opened earlier keep the old node alive; only later opens see the new one.
  files_[name] = node;
}

std::string FakeDisk::Content(const std::string& name) const {
  std::lock_guard<std::mutex> guard(lock_);
  auto found = files_.find(name);
  return found == files_.end() ? std::string() : found->second->bytes;
}

bool FakeDisk::Has(const std::string& name) const {
  std::lock_guard<std::mutex> guard(lock_);
  return files_.count(name) != 0;
}

int FakeDisk::Remove(const std::string& name) {
  std::lock_guard<std::mutex> guard(lock_);
  files_.erase(name);
  // Removing a missing name is a success too.
  return 0;
}

int FakeDisk::Rename(const std::string& from, const std::string& to) {
  std::lock_guard<std::mutex> guard(lock_);
  Fault fault;
  if (TakeFault(Op::Rename, &fault)) return fault.error;
  auto found = files_.find(from);
  if (found == files_.end()) return ENOENT;
  std::shared_ptr<Node> node = found->second;
  // The node is held by the local pointer while its entry goes. Erasing before storing also keeps
  // the file when both names are the same.
  files_.erase(found);
  files_[to] = node;
  return 0;
}

void FakeDisk::SetShared(const std::string& name, bool shared) {
  std::lock_guard<std::mutex> guard(lock_);
  std::shared_ptr<Node>& node = files_[name];
  if (!node) node = NewNode();
  node->shared = shared;
}

std::string FakeDisk::Synced(const std::string& name) const {
  std::lock_guard<std::mutex> guard(lock_);
  auto found = files_.find(name);
  return found == files_.end() ? std::string() : found->second->synced;
}

size_t FakeDisk::OpenHandles() const {
  std::lock_guard<std::mutex> guard(lock_);
  return open_handles_;
}

int FakeDisk::Open(const std::string& name, DiskMode mode, std::unique_ptr<DiskHandle>* handle) {
  std::lock_guard<std::mutex> guard(lock_);
  Fault fault;
  if (TakeFault(Op::Open, &fault)) return fault.error;
  if (name.empty() || name.back() == '/' || name.back() == '\\') return EISDIR;
  auto found = files_.find(name);
  if (found == files_.end()) {
    if (mode == DiskMode::Read) return ENOENT;
    found = files_.emplace(name, NewNode()).first;
  } else if (mode == DiskMode::Create) {
    // Clears the node in place, so handles already open on it see an empty file; the synced bytes
    // stay until the next Sync.
    found->second->bytes.clear();
  }
  ++open_handles_;
  *handle = std::make_unique<Handle>(this, found->second);
  return 0;
}

bool FakeDisk::IsOrdinaryFile(const std::string& name) {
  std::lock_guard<std::mutex> guard(lock_);
  return files_.count(name) != 0;
}

// The caller must hold the lock, which is not recursive.
bool FakeDisk::TakeFault(Op op, Fault* fault) {
  unsigned call = ++calls_[static_cast<int>(op)];
  for (auto it = faults_.begin(); it != faults_.end(); ++it) {
    // Each fault is used once. If two are planned for the same call, the first added wins and the
    // other never fires, because the count has moved on.
    if (it->first == op && it->second.at == call) {
      *fault = it->second;
      faults_.erase(it);
      return true;
    }
  }
  return false;
}

size_t FakeDisk::UsedBytes() const {
  size_t used = 0;
  // Counts only files that still have a name; bytes of a removed file that a handle keeps alive
  // take no room.
  for (const auto& file : files_) used += file.second->bytes.size();
  return used;
}

std::shared_ptr<FakeDisk::Node> FakeDisk::NewNode() {
  auto node = std::make_shared<Node>();
  node->index = next_index_++;
  return node;
}
