// The disk on Windows: file handles, no C runtime streams, so that a failed
// write leaves no bytes behind in a library buffer that a later close would
// still write out after the file table has cut the file back.
#include <windows.h>

#include "files/disk.h"
#include "files/long_path_win32.h"

namespace {

int LastError() {
  DWORD error = GetLastError();
  return error != 0 ? static_cast<int>(error) : ERROR_GEN_FAILURE;
}

// The one place where a disk-file name reaches the system.
HANDLE OpenNative(const std::string& name, DWORD access, DWORD share, DWORD disposition) {
  return CreateFileW(WideFileName(name).c_str(), access, share, nullptr, disposition,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Others may read, write, rename and delete the file while we hold it. A
// reader (a follower keeps a log open for days) never stands in the way of
// the program that writes it; the writer lets a reader follow the log and
// a log rotator rename or delete it (the later records then go on into the
// renamed file, as on POSIX).
constexpr DWORD kWriterSharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kReaderSharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

class Win32DiskHandle : public DiskHandle {
 public:
  explicit Win32DiskHandle(HANDLE handle) : handle_(handle) {}
  ~Win32DiskHandle() override { Close(); }

  int Read(char* data, size_t size, size_t* got) override {
    *got = 0;
    DWORD count = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    DWORD read = 0;
    if (!ReadFile(handle_, data, count, &read, nullptr)) return LastError();
    *got = read;
    return 0;
  }

  int ReadAt(int64_t offset, char* data, size_t size, size_t* got) override {
    *got = 0;
    // A read with an offset moves the handle's position on Windows: keep it.
    LARGE_INTEGER zero{};
    LARGE_INTEGER kept{};
    if (!SetFilePointerEx(handle_, zero, &kept, FILE_CURRENT)) return LastError();
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(static_cast<uint64_t>(offset) & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
    DWORD count = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    DWORD read = 0;
    BOOL ok = ReadFile(handle_, data, count, &read, &at);
    int error = ok || GetLastError() == ERROR_HANDLE_EOF ? 0 : LastError();
    SetFilePointerEx(handle_, kept, nullptr, FILE_BEGIN);
    if (error != 0) return error;
    *got = read;
    return 0;
  }

  int Write(const char* data, size_t size, size_t* written) override {
    *written = 0;
    // The handle is opened for writing, not for appending only, so that
    // SetEndOfFile can cut it. An offset of all ones makes each write an
    // append in one call: a seek to the end and then a write would let
    // another program's append in between, and ours would overwrite it.
    OVERLAPPED at_end{};
    at_end.Offset = 0xFFFFFFFF;
    at_end.OffsetHigh = 0xFFFFFFFF;
    DWORD count = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    DWORD done = 0;
    BOOL ok = WriteFile(handle_, data, count, &done, &at_end);
    *written = done;
    return ok ? 0 : LastError();
  }

  int Flush() override { return handle_ == INVALID_HANDLE_VALUE ? ERROR_INVALID_HANDLE : 0; }

  int Size(int64_t* size) override {
    LARGE_INTEGER length;
    if (!GetFileSizeEx(handle_, &length)) return LastError();
    *size = static_cast<int64_t>(length.QuadPart);
    return 0;
  }

  int Identify(FileIdentity* identity) override {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle_, &info)) return LastError();
    identity->volume = static_cast<uint64_t>(info.dwVolumeSerialNumber) + 1;
    identity->index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return 0;
  }

  int Sync() override { return FlushFileBuffers(handle_) ? 0 : LastError(); }

  int SharedWithOthers(bool* shared) override {
    *shared = false;
    return 0;
  }

  int Truncate(int64_t length) override {
    LARGE_INTEGER at;
    at.QuadPart = length;
    if (!SetFilePointerEx(handle_, at, nullptr, FILE_BEGIN)) return LastError();
    if (!SetEndOfFile(handle_)) return LastError();
    return 0;
  }

  int Close() override {
    if (handle_ == INVALID_HANDLE_VALUE) return ERROR_INVALID_HANDLE;
    BOOL ok = CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    return ok ? 0 : LastError();
  }

 private:
  HANDLE handle_;
};

class Win32Disk : public Disk {
 public:
  int Open(const std::string& name, DiskMode mode,
           std::unique_ptr<DiskHandle>* handle) override {
    // An appended file is never read back: its writes, its length and the
    // cut-back of a torn record need write access alone, so a folder that
    // lets us write but not read is enough.
    HANDLE file = INVALID_HANDLE_VALUE;
    switch (mode) {
      case DiskMode::Read:
        file = OpenNative(name, GENERIC_READ, kReaderSharing, OPEN_EXISTING);
        break;
      case DiskMode::Append:
        file = OpenNative(name, GENERIC_WRITE, kWriterSharing, OPEN_ALWAYS);
        break;
      case DiskMode::Create:
        file = OpenNative(name, GENERIC_WRITE, kWriterSharing, CREATE_ALWAYS);
        break;
    }
    // A folder does not open without FILE_FLAG_BACKUP_SEMANTICS.
    if (file == INVALID_HANDLE_VALUE) return LastError();
    *handle = std::make_unique<Win32DiskHandle>(file);
    return 0;
  }

  int Rename(const std::string& from, const std::string& to) override {
    if (!MoveFileExW(WideFileName(from).c_str(), WideFileName(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return LastError();
    }
    return 0;
  }

  int Remove(const std::string& name) override {
    if (!DeleteFileW(WideFileName(name).c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) {
      return LastError();
    }
    return 0;
  }
};

}  // namespace

Disk* SystemDisk() {
  static Win32Disk* disk = new Win32Disk;
  return disk;
}
