// ZendrelShip: the entry of the shipper (ship/ship_run.h).

#include <string>
#include <vector>

#include "console/error.h"
#include "console/runtime.h"
#include "ship/ship_run.h"

int main(int argc, char** argv) {
  SetErrorModule("ZendrelShip");
  SetErrorProcedure("");
  StartRuntimeServices();
  std::vector<std::string> arguments;
  for (int i = 0; i < argc; ++i) arguments.emplace_back(argv[i] != nullptr ? argv[i] : "");
  EndProcess(ShipRun(arguments));
}
