#pragma once
// The process-wide error context: the current error number that every file and
// device operation leaves behind, and the module and procedure names that the
// abort report names.

#include <cstdint>
#include <string>

// The error numbers that file and device operations report; ErrorText gives
// the abort report's text of each.
constexpr int32_t kIllegalFunctionCall = 1;  // arguments or a setting refused
constexpr int32_t kFileNotFound = 2;         // a file or port cannot be opened
constexpr int32_t kFileIoError = 3;          // a read or write failed
constexpr int32_t kNoPrivileges = 8;         // port properties cannot be read

// Stores n as the current error number and returns it.
int32_t SetErrorNumber(int32_t n);
int32_t ErrorNumber();

// Names must live as long as the process (string literals): a signal handler
// may read them at any moment. Each returns the previous name (nullptr: none).
const char* SetErrorModule(const char* name);
const char* SetErrorProcedure(const char* name);
const char* ErrorModule();
const char* ErrorProcedure();

// Text of an error number 0 to 17; nullptr for any other number.
const char* ErrorText(int32_t n);

// Registers a module and procedure for the lifetime of a scope and restores the
// previous pair (procedure first, then module) on every way out.
class ErrorScope {
 public:
  ErrorScope(const char* module, const char* procedure);
  ~ErrorScope();
  ErrorScope(const ErrorScope&) = delete;
  ErrorScope& operator=(const ErrorScope&) = delete;

 private:
  const char* previous_module_;
  const char* previous_procedure_;
};

// The abort report text for error number n, at most 1023 bytes. Uses no heap
// and no locale: it is also built inside fault-signal handlers.
// Returns the length written to out (out must hold 1024 bytes).
size_t FormatAbortReport(int32_t n, const char* module, const char* procedure, char* out);
std::string BuildAbortReport(int32_t n, const char* module, const char* procedure);

// Builds the report from the current names, stores it as the exit message and
// ends the process with status n through exit processing.
[[noreturn]] void AbortReport(int32_t n);
