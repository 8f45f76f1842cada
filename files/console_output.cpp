// The console output seam, and the one-write line that fakes and the
// system output share.

#include "files/console_output.h"

#include <string>

#include "console/seam.h"

namespace {
Seam<ConsoleOutput> g_output(&SystemConsoleOutput);
}  // namespace

ConsoleOutput* CurrentConsoleOutput() { return g_output.Current(); }

void SetConsoleOutput(ConsoleOutput* output) { g_output.Install(output); }

bool ConsoleOutput::WriteLine(const char* data, size_t size) {
  static thread_local std::string* line = new std::string;
  // Reserved first, so a long line costs its length once, not twice.
  line->reserve(size + 2);
  line->assign(data, size);
  line->append("\r\n", 2);
  const bool ok = Write(line->data(), line->size());
  // A long line's memory is given back once it is printed.
  if (line->capacity() > 65536) std::string().swap(*line);
  return ok;
}
