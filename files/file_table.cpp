#include "files/file_table.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "console/console_input.h"
#include "console/error.h"
#include "console/runtime.h"
#include "files/console_output.h"
#include "files/disk_file.h"
#include "files/file_lookup.h"

namespace {

constexpr int kLastNumber = 255;

// Exit processing may run CloseAllFiles on a signal thread while the main
// thread writes the log: one lock over every operation makes it wait for the
// write in progress, so no record is torn and no entry is used after close.
// Exit processing keeps the lock once it has closed everything, so that the
// main thread stops at its next file operation instead of reopening the log
// or printing failures about the files that were just closed.
// Recursive, because an entry's own code may call back into the table, and a
// fault signal may run exit processing on the thread holding the lock.
// Table and lock are never destroyed: exit processing may still use them
// while static destructors run.
// A spin lock with its own recursion: the receiver takes it twice per
// received byte, and it is contended only while the process ends (exit
// processing waiting for the operation in progress), so waiting by yielding
// costs nothing in normal running and the fast path is one exchange.
class TableMutex {
 public:
  void lock() {
    const std::thread::id self = std::this_thread::get_id();
    // Only the owner can find its own id here: it stored it itself.
    if (owner_.load(std::memory_order_relaxed) == self) {
      ++depth_;
      return;
    }
    // A long wait is the end of the process (exit processing keeps the
    // lock): sleep then rather than spin.
    for (unsigned tries = 0; busy_.exchange(true, std::memory_order_acquire); ++tries) {
      if (tries < 1000) {
        std::this_thread::yield();
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    owner_.store(self, std::memory_order_relaxed);
    depth_ = 1;
  }
  void unlock() {
    if (--depth_ != 0) return;
    owner_.store(std::thread::id(), std::memory_order_relaxed);
    busy_.store(false, std::memory_order_release);
  }

 private:
  std::atomic<bool> busy_{false};
  std::atomic<std::thread::id> owner_{};
  int depth_ = 0;
};

TableMutex& TableLock() {
  static TableMutex* lock = new TableMutex;
  return *lock;
}

std::unique_ptr<OpenFile>* Entries() {
  static std::unique_ptr<OpenFile>* entries = new std::unique_ptr<OpenFile>[kLastNumber + 1];
  return entries;
}

bool InRange(int number) { return number >= 1 && number <= kLastNumber; }

OpenFile* EntryAt(int number) {
  return InRange(number) ? Entries()[number].get() : nullptr;
}

// Outside the table lock, so that registering never waits on exit processing.
void RegisterExitClose() {
  static const bool registered = (SetCloseAllFilesHook(&CloseAllFilesAtExit), true);
  (void)registered;
}

using Guard = std::lock_guard<TableMutex>;

int32_t PrintToConsole(const std::string& text, bool line_end) {
  PrepareConsole();  // the first output is a first use of the console
  ConsoleOutput* output = CurrentConsoleOutput();
  if (!line_end) {
    if (text.empty()) return SetErrorNumber(0);
    return SetErrorNumber(output->Write(text.data(), text.size()) ? 0 : kFileIoError);
  }
  // One write per line: the receiver prints every received line this way.
  static thread_local std::string* line = new std::string;
  line->assign(text);
  line->append("\r\n", 2);
  return SetErrorNumber(output->Write(line->data(), line->size()) ? 0 : kFileIoError);
}

}  // namespace

int32_t OpenFile::Get(char*, size_t, size_t* got) {
  if (got != nullptr) *got = 0;
  return kIllegalFunctionCall;
}
int32_t OpenFile::Put(const char*, size_t) { return kIllegalFunctionCall; }
int32_t OpenFile::LineInput(std::string* line) {
  line->clear();
  return kIllegalFunctionCall;
}
int32_t OpenFile::Print(const char*, size_t) { return kIllegalFunctionCall; }
int32_t OpenFile::Flush() { return kIllegalFunctionCall; }
bool OpenFile::CutBackFailed() const { return false; }

int32_t FileStreamRef::Flush() const {
  Guard guard(TableLock());
  OpenFile* entry = EntryAt(number_);
  if (entry == nullptr || entry->Kind() != FileKind::Disk) return SetErrorNumber(kIllegalFunctionCall);
  return SetErrorNumber(entry->Flush());
}

int32_t OpenDiskFile(const std::string& name, FileMode mode, int number) {
  RegisterExitClose();
  Guard guard(TableLock());
  if (EntryAt(number) != nullptr || !InRange(number)) return SetErrorNumber(kIllegalFunctionCall);
  // The system would take the name only up to the NUL: another file.
  if (name.find('\0') != std::string::npos) return SetErrorNumber(kFileNotFound);
  std::unique_ptr<OpenFile> entry;
  int32_t result = OpenDiskEntry(NativePath(name), mode, &entry);
  if (result == 0) Entries()[number] = std::move(entry);
  return SetErrorNumber(result);
}

int FileAtEnd(int number) {
  Guard guard(TableLock());
  OpenFile* entry = EntryAt(number);
  if (entry == nullptr) {
    SetErrorNumber(kIllegalFunctionCall);
    return -1;
  }
  return entry->AtEnd();
}

int32_t FileGet(int number, char* buffer, size_t count, size_t* got) {
  Guard guard(TableLock());
  size_t taken = 0;
  OpenFile* entry = EntryAt(number);
  int32_t result = entry == nullptr ? kIllegalFunctionCall : entry->Get(buffer, count, &taken);
  if (got != nullptr) *got = taken;
  return SetErrorNumber(result);
}

int32_t FilePut(int number, const char* buffer, size_t count) {
  Guard guard(TableLock());
  OpenFile* entry = EntryAt(number);
  if (entry == nullptr) return SetErrorNumber(kIllegalFunctionCall);
  return SetErrorNumber(entry->Put(buffer, count));
}

int32_t FileLineInput(int number, std::string& line) {
  Guard guard(TableLock());
  OpenFile* entry = EntryAt(number);
  if (entry == nullptr) {
    line.clear();
    return SetErrorNumber(kIllegalFunctionCall);
  }
  return SetErrorNumber(entry->LineInput(&line));
}

int32_t FilePrint(int number, const std::string& text, bool line_end) {
  // The console is no entry of the table, and a write to it can block for
  // good (a pipe that nobody reads): holding the lock across it would keep
  // exit processing from closing the log.
  if (number == 0) return PrintToConsole(text, line_end);
  Guard guard(TableLock());
  OpenFile* entry = EntryAt(number);
  if (entry == nullptr) return SetErrorNumber(kIllegalFunctionCall);
  int32_t result = entry->Print(text.data(), text.size());
  // A text that did not go out stays a failure, whatever the line end does.
  if (result == 0 && line_end) result = entry->Print("\r\n", 2);
  return SetErrorNumber(result);
}

bool FileCutBackFailed(int number) {
  Guard guard(TableLock());
  OpenFile* entry = EntryAt(number);
  return entry != nullptr && entry->CutBackFailed();
}

FileStreamRef FileStream(int number) {
  Guard guard(TableLock());
  OpenFile* entry = EntryAt(number);
  if (entry == nullptr || entry->Kind() != FileKind::Disk) return FileStreamRef();
  return FileStreamRef(number);
}

int32_t FileClose(int number) {
  Guard guard(TableLock());
  OpenFile* entry = EntryAt(number);
  if (entry == nullptr) return SetErrorNumber(kIllegalFunctionCall);
  int32_t result = entry->Close();
  if (result != 0) return SetErrorNumber(result);
  Entries()[number].reset();
  return SetErrorNumber(0);
}

void CloseAllFiles() {
  Guard guard(TableLock());
  for (int number = 1; number <= kLastNumber; ++number) {
    // Taken out first: the entry is free whatever its close says.
    std::unique_ptr<OpenFile> entry = std::move(Entries()[number]);
    if (entry != nullptr) entry->Close();
  }
}

void CloseAllFilesAtExit() {
  // Taken and never given back: the process ends right after this.
  TableLock().lock();
  CloseAllFiles();
}

int32_t InstallFileEntry(int number, std::unique_ptr<OpenFile> entry) {
  RegisterExitClose();
  Guard guard(TableLock());
  if (entry == nullptr || !InRange(number) || EntryAt(number) != nullptr) {
    return SetErrorNumber(kIllegalFunctionCall);
  }
  Entries()[number] = std::move(entry);
  return SetErrorNumber(0);
}

bool FileIsOpen(int number) {
  Guard guard(TableLock());
  return EntryAt(number) != nullptr;
}
