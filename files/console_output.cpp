#include "files/console_output.h"

#include "console/seam.h"

namespace {
Seam<ConsoleOutput> g_output(&SystemConsoleOutput);
}  // namespace

ConsoleOutput* CurrentConsoleOutput() { return g_output.Current(); }

void SetConsoleOutput(ConsoleOutput* output) { g_output.Install(output); }
