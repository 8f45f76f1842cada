// Which console input is in use, and the once-per-console flags.

#include "console/console_input.h"

#include <atomic>

#include "console/console_input_state.h"
#include "console/seam.h"

namespace {
Seam<ConsoleInput> g_input(&SystemConsoleInput);
std::atomic<bool> g_prepared{false};
std::atomic<bool> g_handler_installed{false};
}  // namespace

ConsoleInput* CurrentConsoleInput() { return g_input.Current(); }

void SetConsoleInput(ConsoleInput* input) {
  g_input.Install(input);
  g_prepared.store(false);
  g_handler_installed.store(false);
}

ConsoleInput* PreparedConsoleInput() {
  ConsoleInput* input = CurrentConsoleInput();
  // Checked once per poll: a plain load first keeps the usual case free of
  // a locked instruction.
  if (!g_prepared.load(std::memory_order_acquire) && !g_prepared.exchange(true)) input->Prepare();
  return input;
}

void PrepareConsole() { PreparedConsoleInput(); }

bool ClaimControlHandlerInstall() {
  return !g_handler_installed.load(std::memory_order_acquire) && !g_handler_installed.exchange(true);
}
