// ZendrelChart: the entry of the chart program: the page (chart/chart_run.h)
// or, with --live, the served chart (live/live_run.h).

#include <string>
#include <vector>

#include "chart/chart_run.h"
#include "console/console_input.h"
#include "console/error.h"
#include "console/runtime.h"
#include "files/file_table.h"
#include "live/live_options.h"
#include "live/live_run.h"

int main(int argc, char** argv) {
  SetErrorModule("ZendrelChart");
  SetErrorProcedure("");
  StartRuntimeServices();
  RegisterConsoleRestore();
  RegisterFileExitHooks();
  std::vector<std::string> arguments;
  for (int i = 0; i < argc; ++i) arguments.emplace_back(argv[i] != nullptr ? argv[i] : "");
  const bool live = arguments.size() > 1 &&
                    WantsLiveChart(std::vector<std::string>(arguments.begin() + 1, arguments.end()));
  EndProcess(live ? LiveRun(arguments) : ChartRun(arguments));
}
