// Options: -d DELIMITER, -o FILE, --field LIST and the other switches, then
// names.

#include "chart/chart_options.h"

#include <cstdlib>

#include "chart/series_naming.h"
#include "chart/wall_clock.h"
#include "receiver/ini_values.h"
#include "receiver/text_value.h"

namespace {

bool IsHelpSwitch(const std::string& argument) {
  static const char* const kSwitches[] = {"/?", "/H", "/HELP", "-?",     "-H",
                                          "-HELP", "--?", "--H", "--HELP"};
  // The list is in upper case, so -h and --Help match once raised.
  const std::string upper = UpperCased(argument);
  for (const char* help : kSwitches) {
    if (upper == help) return true;
  }
  return false;
}

// A count of seconds: digits with an optional fraction.
bool Seconds(const std::string& text, double* seconds) {
  // No sign is accepted, so a negative gap, which means the default, cannot be typed.
  if (text.empty() || text.size() > 12) return false;
  bool point = false;
  for (char c : text) {
    if (c == '.' && !point) {
      point = true;
    } else if (c < '0' || c > '9') {
      return false;
    }
  }
  *seconds = std::atof(text.c_str());
  return true;
}

}  // namespace

bool ParseLoggedTime(const std::string& given, bool end_of, int64_t* seconds) {
  const std::string text = TrimSpaces(given);
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  // The length is tested before text[4] and text[7] are read, so a short text is refused without
  // reading past its end.
  if (!FixedDigits(text, 0, 4, &year) || text.size() < 10 || text[4] != '-' ||
      !FixedDigits(text, 5, 2, &month) || text[7] != '-' || !FixedDigits(text, 8, 2, &day)) {
    return false;
  }
  int64_t rest = 0;  // seconds the text leaves open, for end_of
  // Three lengths are taken: 10 (date), 16 (to the minute) and 19 (to the second). The shorter
  // ones leave a rest to add for end_of: "2026-12-24 05:30" becomes 05:30:59.
  if (text.size() == 10) {
    rest = 86399;
  } else {
    if (text[10] != ' ' && text[10] != 'T') return false;
    if (!FixedDigits(text, 11, 2, &hour) || text.size() < 16 || text[13] != ':' ||
        !FixedDigits(text, 14, 2, &minute)) {
      return false;
    }
    if (text.size() == 16) {
      rest = 59;
    } else if (text.size() != 19 || text[16] != ':' || !FixedDigits(text, 17, 2, &second)) {
      return false;
    }
  }
  if (!WallClockSeconds(year, month, day, hour, minute, second, seconds)) return false;
  if (end_of) *seconds += rest;
  return true;
}

// Reads the arguments once from left to right; an option with a value takes the next argument by
// moving i on. The first mistake ends the reading with error set. What the names mean is settled
// only after the loop, when it is known whether -d was given.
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
    // Tested only where an option or a name can stand: in --match -h the text to match is -h,
    // since the value was already taken, and after -- it is a name.
    if (!options_end && IsHelpSwitch(arg)) {
      options.help = true;
      return options;
    }
    bool has_value = i + 1 < arguments.size();
    // A lone - and an empty argument count as names too.
    if (options_end || arg.empty() || arg[0] != '-' || arg == "-") {
      names.push_back(arg);
    } else if (arg == "--") {
      options_end = true;
    } else if (arg == "-d") {
      if (!has_value) return fail("-d needs a delimiter name (TAB, COMMA, COLLON, a count, 0)");
      options.delimiter = DelimiterFromValue(TrimSpaces(arguments[++i]));
      options.logs_given = true;
    } else if (arg == "-o" || arg == "--csv" || arg == "--logs") {
      if (!has_value || arguments[i + 1].empty()) {
        return fail(arg + (arg == "--logs" ? " needs a folder name" : " needs a file name"));
      }
      std::string& target = arg == "-o" ? options.output : arg == "--csv" ? options.csv
                                                                          : options.logs_folder;
      target = arguments[++i];
    } else if (arg == "--field" || arg == "--axis2") {
      // A missing value gives an empty list and so the same message as a list without entries.
      std::vector<std::string> list = has_value ? FieldSelectors(arguments[++i])
                                                : std::vector<std::string>();
      bool bad = list.empty();
      for (const std::string& item : list) {
        size_t position = 0;
        // An entry of digits alone must be a usable place; any other is taken as a name and not
        // checked here.
        if (item.find_first_not_of("0123456789") == std::string::npos &&
            !SelectorPosition(item, &position)) {
          bad = true;  // 0, or more digits than any record holds numbers
        }
      }
      if (bad) return fail(arg + " needs field numbers from 1 up or series names, e.g. 2,7 or temp,hum");
      std::vector<std::string>& target = arg == "--field" ? options.fields : options.axis2;
      // Repeated switches add up: --field 2 --field 7 is the same as --field 2,7.
      target.insert(target.end(), list.begin(), list.end());
      if (options.fields.size() > kMaxSeries) {
        return fail("--field names more than " + std::to_string(kMaxSeries) + " series");
      }
    } else if (arg == "--decimal-comma") {
      options.decimal_comma = true;
    } else if (arg == "--match") {
      if (!has_value || arguments[i + 1].empty()) return fail("--match needs a text");
      options.match = arguments[++i];
    } else if (arg == "--from" || arg == "--to") {
      bool to = arg == "--to";
      int64_t seconds = 0;
      if (!has_value || !ParseLoggedTime(arguments[i + 1], to, &seconds)) {
        return fail(arg + " needs a date and time as logged: yyyy-mm-dd [hh:mm[:ss]]");
      }
      ++i;
      (to ? options.has_to : options.has_from) = true;
      (to ? options.to : options.from) = seconds;
    } else if (arg == "--gap") {
      if (!has_value || !Seconds(arguments[i + 1], &options.gap)) {
        return fail("--gap needs a number of seconds (0: never break)");
      }
      ++i;
    } else {
      return fail("unknown option " + arg);
    }
  }
  // Equal bounds pass, and the same date for both covers that whole day, since --to was moved to
  // its last second.
  if (options.has_from && options.has_to && options.from > options.to) {
    return fail("--from is later than --to");
  }
  if (options.logs_given) {
    if (names.empty()) options.error = "name the log files after -d";
    // After -d every name is a log, also those that stood before it: a.log -d TAB b.log reads
    // both.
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
