#pragma once
// The command line of ZendrelChart. Pure: arguments in, options out.

#include <string>
#include <vector>

struct ChartOptions {
  bool help = false;
  std::string ini;                // an INI file to take the logs from, or
  std::vector<std::string> logs;  // the logs themselves (after -d)
  bool logs_given = false;        // -d was given
  std::string delimiter = "\t";   // the logs' DELIMITER, as the receiver stores it
  std::string output;             // -o FILE; empty: the default name
  int field = 0;                  // --field N; 0: every number
  std::string error;              // not empty: what is wrong with the command line
};

// arguments without the program's own name. /?, -h, --help (also /H,
// /HELP, -?, -HELP, --?, --H, any case) ask for help wherever they stand.
ChartOptions ParseChartArguments(const std::vector<std::string>& arguments);
