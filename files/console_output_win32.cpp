// Standard output on Windows: WriteFile to the standard output handle behind
// the console queue.

#include <windows.h>

#include <atomic>

#include "files/console_output.h"
#include "files/console_writer.h"

namespace {

// The standard output handle takes bytes as given: "\r\n" goes out as is.
// Blocks for as long as the handle takes nothing (a console in selection
// mode, a full pipe), until Interrupt cancels the write; only the console
// writer's thread calls Write.
class Win32StandardOutput : public ConsoleOutput {
 public:
  bool Write(const char* data, size_t size) override {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out == INVALID_HANDLE_VALUE || out == nullptr) return false;
    if (writer_.load() == nullptr) {
      // A real handle of this thread, for CancelSynchronousIo from another.
      HANDLE self = nullptr;
      if (DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &self,
                          THREAD_TERMINATE, FALSE, 0)) {
        writer_.store(self);
      }
    }
    writing_.store(true);
    bool ok = true;
    while (size > 0) {
      if (interrupted_.load()) {
        ok = false;
        break;
      }
      DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
      DWORD written = 0;
      // A cancelled write fails with ERROR_OPERATION_ABORTED.
      if (!WriteFile(out, data, chunk, &written, nullptr) || written == 0) {
        ok = false;
        break;
      }
      data += written;
      size -= written;
    }
    writing_.store(false);
    return ok;
  }

  // The write under way is cancelled where the handle allows it (pipes,
  // the console); where it does not (Wine's pipes to a POSIX parent), the
  // write stays until the process ends, and the end knows it from the
  // writer's thread not having left the sink.
  void Interrupt() override {
    interrupted_.store(true);
    HANDLE writer = writer_.load();
    if (writing_.load() && writer != nullptr) CancelSynchronousIo(writer);
  }

 private:
  std::atomic<HANDLE> writer_{nullptr};
  std::atomic<bool> writing_{false};
  std::atomic<bool> interrupted_{false};
};

}  // namespace

ConsoleWriter* StandardOutputWriter() {
  static ConsoleWriter* writer = new ConsoleWriter(new Win32StandardOutput, kConsoleQueueBound);
  return writer;
}

ConsoleOutput* SystemConsoleOutput() { return StandardOutputWriter(); }

// Two handles to one pipe or one console (`2>&1`, both the console window)
// cannot be told apart everywhere (handles that Wine makes for a POSIX
// parent's descriptors are distinct objects), so only a disk file counts as
// apart: a write to it never waits for a reader.
bool StandardErrorApartFromOutput() {
  HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  if (err == nullptr || err == INVALID_HANDLE_VALUE) return true;  // nothing is written there
  return GetFileType(err) == FILE_TYPE_DISK;
}
