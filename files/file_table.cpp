// The numbered file table: disk files, the serial port and the console
// (number 0), one lock over every entry, and the close at exit.

#include "files/file_table.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "console/console_input.h"
#include "console/error.h"
#include "console/runtime.h"
#include "files/console_output.h"
#include "files/console_writer.h"
#include "files/disk_file.h"
#include "files/file_lookup.h"
#include "files/table_mutex.h"

namespace {

constexpr int kLastNumber = 255;

// Exit processing may run CloseAllFiles on a signal thread while the main
// thread writes the log: one lock over every table operation makes it wait
// for the write in progress, so no record is torn and no entry is used after
// close. Calls that can wait for the device (a serial read or write, with
// its modem-line waits) run outside the lock on a pinned entry instead, so
// that Ctrl+C never waits for them.
// Exit processing keeps the lock once it has closed everything, so that the
// main thread stops at its next file operation instead of reopening the log
// or printing failures about the files that were just closed.
// files/table_mutex.h has the lock's own rules.
// Table and lock are never destroyed: exit processing may still use them
// while static destructors run.
struct FileTableState {
  TableMutex lock;
  std::unique_ptr<OpenFile> entries[kLastNumber + 1] GUARDED_BY(lock);
};

FileTableState& Table() {
  static FileTableState* table = new FileTableState;
  return *table;
}

// How many calls run on each entry outside the lock. Taken under the lock,
// given back without it (the call may end while exit processing holds it).
std::atomic<int>* Pins() {
  static std::atomic<int>* pins = new std::atomic<int>[kLastNumber + 1]();
  return pins;
}

bool InRange(int number) { return number >= 1 && number <= kLastNumber; }

OpenFile* EntryAt(FileTableState& t, int number) REQUIRES(t.lock) {
  return InRange(number) ? t.entries[number].get() : nullptr;
}

// The entry under number, pinned so that it outlives a call made without the
// lock; nullptr when the number is not open. Unpin gives it back.
OpenFile* PinEntry(int number) {
  FileTableState& t = Table();
  TableLock guard(&t.lock);
  OpenFile* entry = EntryAt(t, number);
  if (entry != nullptr) Pins()[number].fetch_add(1, std::memory_order_relaxed);
  return entry;
}

void Unpin(int number) { Pins()[number].fetch_sub(1, std::memory_order_release); }

bool Pinned(int number) { return Pins()[number].load(std::memory_order_acquire) != 0; }

// A pinned call ends soon once exit processing has begun (the line waits
// stop); one that blocks in the device may never end.
constexpr unsigned kPinWaitMs = 20;
// The table lock is held only across disk calls, which end unless the log
// is a pipe or a hung network file.
constexpr unsigned kExitLockWaitMs = 50;

bool WaitUnpinned(int number) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPinWaitMs);
  while (Pinned(number)) {
    if (std::chrono::steady_clock::now() >= give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// How long the end waits for the console writer to break off a write that
// standard output does not take.
constexpr unsigned kSilenceWaitMs = 20;

// Whatever the drain could not write is dropped, and the writer stopped:
// the abort report that follows must be the last thing written. A write
// that could not be broken off (a platform that cannot cancel it) may still
// go on after the report; where the report would go to that same stream,
// it is dropped instead.
void DrainStandardOutput(unsigned stall_ms, unsigned total_ms) {
  StandardOutputWriter()->Drain(stall_ms, total_ms, &HurriedEndLimitMs);
  if (!StandardOutputWriter()->Silence(kSilenceWaitMs) && !StandardErrorApartFromOutput()) {
    KeepStandardErrorQuiet();
  }
}

int32_t PrintToConsole(const std::string& text, bool line_end) {
  // Once exit processing has begun, the main thread's lines (a read failure
  // of the port that was just closed) would stand next to the abort report.
  if (ExitProcessingStarted()) return SetErrorNumber(0);
  PrepareConsole();  // the first output is a first use of the console
  ConsoleOutput* output = CurrentConsoleOutput();
  if (!line_end) {
    if (text.empty()) return SetErrorNumber(0);
    return SetErrorNumber(output->Write(text.data(), text.size()) ? 0 : kFileIoError);
  }
  // One write per line: the receiver prints every received line this way.
  return SetErrorNumber(output->WriteLine(text.data(), text.size()) ? 0 : kFileIoError);
}

void CloseEveryEntry(FileTableState& t) REQUIRES(t.lock) {
  for (int number = 1; number <= kLastNumber; ++number) {
    // Taken out first: the entry is free whatever its close says.
    std::unique_ptr<OpenFile> entry = std::move(t.entries[number]);
    if (entry == nullptr) continue;
    if (!WaitUnpinned(number)) {
      // Another thread is inside it, blocked in the device: closing it now
      // would pull the device from under that call. It stays open until the
      // process ends, which releases it.
      (void)entry.release();
      continue;
    }
    entry->Close();
  }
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
  FileTableState& t = Table();
  TableLock guard(&t.lock);
  OpenFile* entry = EntryAt(t, number_);
  if (entry == nullptr || entry->Kind() != FileKind::Disk) return SetErrorNumber(kIllegalFunctionCall);
  return SetErrorNumber(entry->Flush());
}

int32_t OpenDiskFile(const std::string& name, FileMode mode, int number) {
  FileTableState& t = Table();
  TableLock guard(&t.lock);
  if (EntryAt(t, number) != nullptr || !InRange(number)) return SetErrorNumber(kIllegalFunctionCall);
  // The system would take the name only up to the NUL: another file.
  if (name.find('\0') != std::string::npos) return SetErrorNumber(kFileNotFound);
  std::unique_ptr<OpenFile> entry;
  int32_t result = OpenDiskEntry(NativePath(name), mode, &entry);
  if (result == 0) t.entries[number] = std::move(entry);
  return SetErrorNumber(result);
}

int FileAtEnd(int number) {
  FileTableState& t = Table();
  TableLock guard(&t.lock);
  OpenFile* entry = EntryAt(t, number);
  if (entry == nullptr) {
    SetErrorNumber(kIllegalFunctionCall);
    return -1;
  }
  return entry->AtEnd();
}

int32_t FileGet(int number, char* buffer, size_t count, size_t* got) {
  size_t taken = 0;
  int32_t result = kIllegalFunctionCall;
  if (OpenFile* entry = PinEntry(number)) {
    result = entry->Get(buffer, count, &taken);
    Unpin(number);
  }
  if (got != nullptr) *got = taken;
  return SetErrorNumber(result);
}

int32_t FilePut(int number, const char* buffer, size_t count) {
  OpenFile* entry = PinEntry(number);
  if (entry == nullptr) return SetErrorNumber(kIllegalFunctionCall);
  const int32_t result = entry->Put(buffer, count);
  Unpin(number);
  return SetErrorNumber(result);
}

int32_t FileLineInput(int number, std::string& line) {
  FileTableState& t = Table();
  TableLock guard(&t.lock);
  OpenFile* entry = EntryAt(t, number);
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
  FileTableState& t = Table();
  TableLock guard(&t.lock);
  OpenFile* entry = EntryAt(t, number);
  if (entry == nullptr) return SetErrorNumber(kIllegalFunctionCall);
  int32_t result = entry->Print(text.data(), text.size());
  // A text that did not go out stays a failure, whatever the line end does.
  if (result == 0 && line_end) result = entry->Print("\r\n", 2);
  return SetErrorNumber(result);
}

bool FileCutBackFailed(int number) {
  FileTableState& t = Table();
  TableLock guard(&t.lock);
  OpenFile* entry = EntryAt(t, number);
  return entry != nullptr && entry->CutBackFailed();
}

FileStreamRef FileStream(int number) {
  FileTableState& t = Table();
  TableLock guard(&t.lock);
  OpenFile* entry = EntryAt(t, number);
  if (entry == nullptr || entry->Kind() != FileKind::Disk) return FileStreamRef();
  return FileStreamRef(number);
}

int32_t FileClose(int number) {
  FileTableState& t = Table();
  TableLock guard(&t.lock);
  OpenFile* entry = EntryAt(t, number);
  // A read or write still running on another thread keeps the entry.
  if (entry == nullptr || Pinned(number)) return SetErrorNumber(kIllegalFunctionCall);
  int32_t result = entry->Close();
  if (result != 0) return SetErrorNumber(result);
  t.entries[number].reset();
  return SetErrorNumber(0);
}

void CloseAllFiles() {
  FileTableState& t = Table();
  TableLock guard(&t.lock);
  CloseEveryEntry(t);
}

// Keeps the lock on purpose, which the analysis cannot follow.
void CloseAllFilesAtExit() NO_THREAD_SAFETY_ANALYSIS {
  // Taken and never given back: the process ends right after this. Bounded,
  // because a log that is a pipe nobody reads can hold the lock for good;
  // the records written so far are flushed already, and the process ends
  // with the entries as they are.
  FileTableState& t = Table();
  if (!t.lock.try_lock_for_exit(kExitLockWaitMs)) return;
  CloseEveryEntry(t);
}

void RegisterFileExitHooks() {
  SetCloseAllFilesHook(&CloseAllFilesAtExit);
  SetConsoleDrainHook(&DrainStandardOutput);
}

void MarkEndConsoleLines() { StandardOutputWriter()->MarkEndLines(); }

bool ExitWaitsForFileTable() { return Table().lock.exit_waiting(); }

int32_t InstallFileEntry(int number, std::unique_ptr<OpenFile> entry) {
  FileTableState& t = Table();
  TableLock guard(&t.lock);
  if (entry == nullptr || !InRange(number) || EntryAt(t, number) != nullptr) {
    return SetErrorNumber(kIllegalFunctionCall);
  }
  t.entries[number] = std::move(entry);
  return SetErrorNumber(0);
}

bool FileIsOpen(int number) {
  FileTableState& t = Table();
  TableLock guard(&t.lock);
  return EntryAt(t, number) != nullptr;
}
