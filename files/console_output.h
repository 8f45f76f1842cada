#pragma once
// Standard output as the file layer sees it (file number 0).

#include <cstddef>

class ConsoleOutput {
 public:
  virtual ~ConsoleOutput() = default;
  // Writes all bytes to standard output; false when the write failed.
  virtual bool Write(const char* data, size_t size) = 0;
};

// The platform console output (POSIX write(1), Win32 WriteFile).
ConsoleOutput* SystemConsoleOutput();
// The console output in use; tests install a fake. nullptr restores the system one.
ConsoleOutput* CurrentConsoleOutput();
void SetConsoleOutput(ConsoleOutput* output);
