#pragma once
// The once-per-console flags behind the event pump. Installing another
// console input (SetConsoleInput) clears both.

#include "console/console_input.h"

// The console input in use, prepared: its Prepare() has run once.
ConsoleInput* PreparedConsoleInput();
// True only for the first caller since the console input was installed: that
// caller installs the control handler.
bool ClaimControlHandlerInstall();
