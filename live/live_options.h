#pragma once
// The live chart's command line: --live, --port N and --listen ADDR taken
// out, the rest read as the offline chart reads it (chart/chart_options.h),
// so both charts take the same logs, delimiter and fields. Pure.

#include <string>
#include <vector>

#include "chart/chart_options.h"

struct LiveOptions {
  bool live = false;                // --live was given
  int port = 0;                     // --port N; 0: a free port
  std::string listen = "127.0.0.1"; // --listen ADDR
  ChartOptions chart;               // the rest; its error is ours too
};

// True when the command line asks for the live chart (--live before any
// "--").
bool WantsLiveChart(const std::vector<std::string>& arguments);

// arguments without the program's own name.
LiveOptions ParseLiveArguments(const std::vector<std::string>& arguments);
