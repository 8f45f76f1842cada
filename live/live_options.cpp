// --live, --port and --listen; everything else is the chart's.

#include "live/live_options.h"

// Splits the command line in two: the live options are taken out in one pass, and the remaining
// arguments go on in their order to ParseChartArguments. A mistake in a live option is held until
// that parse is done and then put in the chart's error field, so the caller checks one place.
// WantsLiveChart is a separate scan that parses no values.
bool WantsLiveChart(const std::vector<std::string>& arguments) {
  for (const std::string& arg : arguments) {
    if (arg == "--") return false;
    if (arg == "--live") return true;
  }
  return false;
}

namespace {

// 1 to 65535, or 0.
int PortNumber(const std::string& text) {
  // Five digits at most keep n well within an int; 65536 passes this check and becomes 0 at the
  // end.
  if (text.empty() || text.size() > 5) return 0;
  int n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + (c - '0');
  }
  return n <= 65535 ? n : 0;
}

}  // namespace

LiveOptions ParseLiveArguments(const std::vector<std::string>& arguments) {
  LiveOptions options;
  std::vector<std::string> rest;
  std::string error;
  bool options_end = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& arg = arguments[i];
    const bool has_value = i + 1 < arguments.size();
    if (options_end) {
      rest.push_back(arg);
    } else if (arg == "--") {
      options_end = true;
      // Passed on as well, so the chart's parser also sees where the options end.
      rest.push_back(arg);
    } else if (arg == "--live") {
      options.live = true;
    } else if (arg == "--port") {
      options.port = has_value ? PortNumber(arguments[++i]) : 0;
      // A given 0 is refused too: a free port is had by leaving --port out.
      if (options.port == 0 && error.empty()) error = "--port needs a port number from 1 to 65535";
    } else if (arg == "--listen") {
      if ((!has_value || arguments[i + 1].empty()) && error.empty()) {
        error = "--listen needs an address to listen on (e.g. 0.0.0.0)";
      }
      if (has_value) options.listen = arguments[++i];
    } else {
      rest.push_back(arg);
    }
  }
  options.chart = ParseChartArguments(rest);
  // Help comes before any error, so --help beside a wrong port still shows the help.
  if (options.chart.help) return options;
  if (!error.empty()) {
    options.chart.error = error;
  } else if (options.chart.error.empty() && !options.chart.output.empty()) {
    options.chart.error = "-o has no use with --live: the page is served, not written";
  } else if (options.chart.error.empty() && !options.chart.csv.empty()) {
    options.chart.error = "--csv has no use with --live: the page saves its CSV";
  } else if (options.chart.error.empty() && (options.chart.has_from || options.chart.has_to)) {
    options.chart.error = "--from and --to have no use with --live: it shows the run as it grows";
  } else if (options.chart.error.empty() && !options.live) {
    options.chart.error = "--port and --listen go with --live";
  }
  return options;
}
