// The receiver's entry steps in their fixed order, stopping at the first
// start-up step that fails.

#include "receiver/zendrel.h"

#include "console/console_input.h"
#include "console/error.h"
#include "console/runtime.h"
#include "files/file_table.h"
#include "receiver/zendrel_Functions.h"
#include "receiver/zendrel_Globals.h"

int ZendrelRun(int argc, char** argv, bool start_services) {
  SetErrorModule("zendrel");
  SetErrorProcedure("");
  if (start_services) {
    StartRuntimeServices();
    RegisterConsoleRestore();
    RegisterFileExitHooks();
  }
  SetCommandLine(argc, argv);
  ResetFileNameBuilder();

  INITALIZEGLOBALS();
  // A failing start-up step has printed its own lines; nothing more is said.
  if (READINIFILE() != 0) return Globals.ExitCode;
  if (EVALGLOBALS() != 0) return Globals.ExitCode;
  if (OPENCOMMUNICATIONS() != 0) return Globals.ExitCode;
  COMMUNICATIONS();
  CLOSECOMMUNICATIONS();
  return Globals.ExitCode;
}
