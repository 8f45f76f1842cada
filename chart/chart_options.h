#pragma once
// The command line of ZendrelChart. Pure: arguments in, options out.

#include <cstdint>
#include <string>
#include <vector>

struct ChartOptions {
  bool help = false;
  std::string ini;                // an INI file to take the logs from, or
  std::vector<std::string> logs;  // the logs themselves (after -d)
  bool logs_given = false;        // -d was given
  std::string delimiter = "\t";   // the logs' DELIMITER, as the receiver stores it
  std::string output;             // -o FILE; empty: the default name
  std::string csv;                // --csv FILE; empty: none
  std::vector<std::string> fields;  // --field LIST, every one given; empty: all
  std::vector<std::string> axis2;   // --axis2 LIST: series on the second y axis
  bool decimal_comma = false;     // --decimal-comma
  std::string match;              // --match TEXT; empty: every record
  std::string logs_folder;        // --logs DIR: where a relative FILESTR is
  // --from / --to as wall-clock seconds (chart/wall_clock.h).
  bool has_from = false, has_to = false;
  int64_t from = 0, to = 0;
  // --gap SECONDS: a longer pause between readings breaks the curve;
  // negative: the default (10 times the usual interval); 0: never.
  double gap = -1;
  std::string error;              // not empty: what is wrong with the command line
};

// arguments without the program's own name. /?, -h, --help (also /H,
// /HELP, -?, -HELP, --?, --H, any case) ask for help wherever they stand.
ChartOptions ParseChartArguments(const std::vector<std::string>& arguments);

// "yyyy-mm-dd hh:mm:ss", "yyyy-mm-dd hh:mm" or "yyyy-mm-dd" (as the log
// writes them; T also joins date and time) as wall-clock seconds; end_of
// gives the last second the text names ("2026-12-24" to: 23:59:59).
bool ParseLoggedTime(const std::string& text, bool end_of, int64_t* seconds);
