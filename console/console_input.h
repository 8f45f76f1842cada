#pragma once
// The console keyboard as the key logic sees it: Windows console input on
// Win32, the terminal on POSIX, a scripted queue in tests.

#include <cstdint>

#include "console/key_event.h"

class ConsoleInput {
 public:
  virtual ~ConsoleInput() = default;
  // First use of the console: take the handles and switch on processed input
  // (on POSIX: take the terminal; key mode comes on at the first look in the
  // foreground). Called once, before any other call.
  virtual void Prepare() = 0;
  // Whether an input event waits; never blocks. A failure counts as none.
  virtual bool PeekEvent() = 0;
  // Takes the waiting event; false when there was none.
  virtual bool ReadEvent(InputRecord* record) = 0;
  // Character of the layout for a virtual key with no modifier; 0 for none.
  virtual uint16_t KeyCharLookup(uint16_t virtual_key) = 0;
  // Installs OnConsoleControl as the console control handler.
  virtual void InstallControlHandler() = 0;
};

// The console's first use: runs Prepare() of the console input in use once,
// at the first console output or the first key poll, whichever comes first.
// Cheap after the first call (one atomic load). Runs Prepare() exactly once
// whichever thread calls first, but a second thread that calls while the
// first is still inside Prepare() returns at once, before the console is
// ready: the programs print and poll from their main thread only.
void PrepareConsole();

// Registers the console's part of exit processing: the terminal (Windows:
// the console mode) put back as it was found and the control handler
// removed. Each program calls it once at start, after StartRuntimeServices;
// the hook does nothing while the console is as it was found.
void RegisterConsoleRestore();

// The platform console input (POSIX or Win32).
ConsoleInput* SystemConsoleInput();
// The console input in use; tests install a fake. nullptr puts the system one
// back. Installing one resets the prepared and handler-installed flags.
ConsoleInput* CurrentConsoleInput();
void SetConsoleInput(ConsoleInput* input);
