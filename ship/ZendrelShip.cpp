// ZendrelShip: the entry of the shipper (ship/ship_run.h).

#include <string>
#include <vector>

#include "console/console_input.h"
#include "console/error.h"
#include "console/runtime.h"
#include "files/file_table.h"
#include "ship/ship_run.h"

// Names the module for error reports, starts the runtime and registers the console and file hooks
// before ShipRun does any work, then ends the process with its result.
int main(int argc, char** argv) {
  SetErrorModule("ZendrelShip");
  SetErrorProcedure("");
  StartRuntimeServices();
  RegisterConsoleRestore();
  RegisterFileExitHooks();
  std::vector<std::string> arguments;
  for (int i = 0; i < argc; ++i) arguments.emplace_back(argv[i] != nullptr ? argv[i] : "");
  EndProcess(ShipRun(arguments));
}
