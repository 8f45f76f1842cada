#pragma once
// Numbered files: 1 to 255 are disk files and the serial port, 0 is the
// console. Every operation sets the current error number and returns it
// (FileAtEnd returns its answer instead).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

enum class FileMode { Input, Append, Binary };
enum class FileKind { Disk, Serial, Other };

// One open entry of the table. Disk files and the serial port implement it;
// tests install their own to make operations fail.
class OpenFile {
 public:
  virtual ~OpenFile() = default;
  virtual FileKind Kind() const = 0;
  // -1, 0 or 1 as the kind defines; sets the current error number itself.
  virtual int AtEnd() = 0;
  // Each returns an error number; the table stores it as the current one.
  virtual int32_t Get(char* buffer, size_t count, size_t* got);
  virtual int32_t Put(const char* buffer, size_t count);
  virtual int32_t LineInput(std::string* line);
  virtual int32_t Print(const char* data, size_t size);
  virtual int32_t Flush();
  // True when the latest failed Print or Flush could not take its bytes out
  // of the file again, so that the file may end in a part of them.
  virtual bool CutBackFailed() const;
  // Non-zero keeps the entry open (FileClose reports it).
  virtual int32_t Close() = 0;
};

// The buffered stream of an open disk file, kept by number so that it never
// dangles; Flush writes out the buffer and returns an error number.
class FileStreamRef {
 public:
  FileStreamRef() = default;
  explicit FileStreamRef(int number) : number_(number) {}
  int32_t Flush() const;
  bool Valid() const { return number_ > 0; }
  int Number() const { return number_; }

 private:
  int number_ = 0;
};

constexpr size_t kDiskBufferSize = 8192;

// Disk files keep what callers write in an 8192-byte buffer until a flush,
// a close or more text than the buffer holds. What was written since the
// last successful flush is all in the file or none of it: a Print or Flush
// that fails (error 3) removes the part that reached the file again.
// A name holding a NUL byte is refused with error 2.
int32_t OpenDiskFile(const std::string& name, FileMode mode, int number);
int FileAtEnd(int number);
// FileGet and FilePut may wait for the device (modem lines, a read that
// waits for its bytes); they run without the table's lock, so exit processing
// never waits for them. The entry cannot be closed while they run.
int32_t FileGet(int number, char* buffer, size_t count, size_t* got = nullptr);
int32_t FilePut(int number, const char* buffer, size_t count);
int32_t FileLineInput(int number, std::string& line);
int32_t FilePrint(int number, const std::string& text, bool line_end);
FileStreamRef FileStream(int number);  // invalid when not an open disk file
// True when the latest failed write or flush of that open disk file could
// not be undone: the file may end in a part of a record.
bool FileCutBackFailed(int number);
int32_t FileClose(int number);
void CloseAllFiles();
// CloseAllFiles as exit processing runs it: the table then stays locked for
// good, so a thread that is still running (the main thread, when a signal
// ends the process) can neither write to a closed file nor open a new one
// in the moment before the process is gone; it waits there instead. Bounded:
// it waits about 50 ms for an operation in progress and closes nothing when
// the lock does not come free; an entry that another thread is still reading
// or writing (blocked in the device) is left to the end of the process.
void CloseAllFilesAtExit();
// Registers the file layer's part of exit processing: every open file
// closed (CloseAllFilesAtExit), then the console output still queued
// written out. Each program calls it once at start, after
// StartRuntimeServices, so that an end at any moment finds it in place.
void RegisterFileExitHooks();

// The console lines printed from here on are the end's own (its closing
// messages and exit report): when another end (a closing console, a
// signal) hurries this one while a slow console still holds a backlog, the
// backlog is dropped and these lines are written first.
void MarkEndConsoleLines();

// True once exit processing has asked for the table's lock: from then on
// no other thread gets into the table (tests wait on it).
bool ExitWaitsForFileTable();

// Puts an entry under a number (the serial layer and tests use it): 0, or 1
// when the number is out of range or in use (the entry is then dropped).
int32_t InstallFileEntry(int number, std::unique_ptr<OpenFile> entry);
bool FileIsOpen(int number);
