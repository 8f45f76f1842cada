// Options: -d DELIMITER, -o FILE, --field N, help switches, then names.

#include "chart/chart_options.h"

#include <cstdlib>

#include "receiver/ini_values.h"
#include "receiver/text_value.h"

namespace {

bool IsHelpSwitch(const std::string& argument) {
  static const char* const kSwitches[] = {"/?", "/H", "/HELP", "-?",     "-H",
                                          "-HELP", "--?", "--H", "--HELP"};
  const std::string upper = UpperCased(argument);
  for (const char* help : kSwitches) {
    if (upper == help) return true;
  }
  return false;
}

// A whole number 1 to 1000000, or 0.
int FieldNumber(const std::string& text) {
  if (text.empty() || text.size() > 7) return 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
  }
  int n = std::atoi(text.c_str());
  return n <= 1000000 ? n : 0;
}

}  // namespace

ChartOptions ParseChartArguments(const std::vector<std::string>& arguments) {
  ChartOptions options;
  std::vector<std::string> names;
  bool options_end = false;
  auto fail = [&options](const std::string& why) {
    options.error = why;
    return options;
  };
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& arg = arguments[i];
    if (!options_end && IsHelpSwitch(arg)) {
      options.help = true;
      return options;
    }
    bool has_value = i + 1 < arguments.size();
    if (options_end || arg.empty() || arg[0] != '-' || arg == "-") {
      names.push_back(arg);
    } else if (arg == "--") {
      options_end = true;
    } else if (arg == "-d") {
      if (!has_value) return fail("-d needs a delimiter name (TAB, COMMA, COLLON, a count, 0)");
      options.delimiter = DelimiterFromValue(TrimSpaces(arguments[++i]));
      options.logs_given = true;
    } else if (arg == "-o") {
      if (!has_value || arguments[i + 1].empty()) return fail("-o needs a file name");
      options.output = arguments[++i];
    } else if (arg == "--field") {
      options.field = has_value ? FieldNumber(arguments[++i]) : 0;
      if (options.field == 0) return fail("--field needs a number from 1 up");
    } else {
      return fail("unknown option " + arg);
    }
  }
  if (options.logs_given) {
    if (names.empty()) options.error = "name the log files after -d";
    options.logs = names;
  } else if (names.size() == 1) {
    options.ini = names[0];
  } else if (names.empty()) {
    options.error = "name an INI file, or log files after -d";
  } else {
    options.error = "name one INI file (log files go after -d DELIMITER)";
  }
  return options;
}
