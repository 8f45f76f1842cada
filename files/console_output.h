#pragma once
// Standard output as the file layer sees it (file number 0).

#include <cstddef>

class ConsoleOutput {
 public:
  virtual ~ConsoleOutput() = default;
  // Hands all bytes to standard output, in order; false when standard
  // output failed. The system output queues them and never blocks (see
  // files/console_writer.h); a fake takes them at once.
  virtual bool Write(const char* data, size_t size) = 0;
  // The bytes and then CR LF, handed over as one write, so that a reader
  // never sees a line without its end. The default joins the two in a
  // buffer of the calling thread's; the system output queues both with no
  // copy of its own, so a long line is held once, not twice.
  virtual bool WriteLine(const char* data, size_t size);
  // Makes a Write that waits for standard output return false soon, and
  // every later one at once: the process is ending and must write nothing
  // more here. Called from another thread than the writing one; may have to
  // be called again when it came just before that thread began to wait.
  // The default does nothing (a write that cannot block).
  virtual void Interrupt() {}
};

// The platform console output: a ConsoleWriter over POSIX write(1) or Win32
// WriteFile. Thread-safe.
ConsoleOutput* SystemConsoleOutput();
// True when standard error is certainly not the stream that standard output
// writes to (a disk file of its own, say): bytes still on their way to
// standard output cannot come amid or after what is written there.
bool StandardErrorApartFromOutput();
// The console output in use; tests install a fake. nullptr restores the system one.
ConsoleOutput* CurrentConsoleOutput();
void SetConsoleOutput(ConsoleOutput* output);
