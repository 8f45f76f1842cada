// ZendrelChart: the entry of the chart program (chart/chart_run.h).

#include <string>
#include <vector>

#include "chart/chart_run.h"
#include "console/console_input.h"
#include "console/error.h"
#include "console/runtime.h"
#include "files/file_table.h"

int main(int argc, char** argv) {
  SetErrorModule("ZendrelChart");
  SetErrorProcedure("");
  StartRuntimeServices();
  RegisterConsoleRestore();
  RegisterFileExitHooks();
  std::vector<std::string> arguments;
  for (int i = 0; i < argc; ++i) arguments.emplace_back(argv[i] != nullptr ? argv[i] : "");
  EndProcess(ChartRun(arguments));
}
