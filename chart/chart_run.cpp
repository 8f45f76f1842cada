// The chart program's run, step by step; every message is a console line.

#include "chart/chart_run.h"

#include <new>

#include "chart/axis_choice.h"
#include "chart/chart_files.h"
#include "chart/chart_options.h"
#include "chart/chart_page.h"
#include "chart/chart_table.h"
#include "chart/log_names.h"
#include "console/error.h"
#include "console/exit_status.h"
#include "files/file_lookup.h"
#include "files/file_table.h"
#include "receiver/text_value.h"
#include "receiver/zendrel_Functions.h"
#include "receiver/zendrel_Globals.h"

#ifndef ZENDREL_VERSION
#error "the build defines ZENDREL_VERSION, the project's version"
#endif

namespace {

constexpr const char* kModule = "chart_run";
constexpr const char* kEol = "\r\n";
// The INI key that tells the chart the instrument writes a decimal comma;
// the receiver skips keys it does not know.
constexpr const char* kDecimalKey = "CHARTDECIMAL";
constexpr int kIniFileNumber = 1;

void PrintLine(const std::string& text) { FilePrint(0, text, true); }

int Fail(int code) {
  PrintLine("***ERROR*** exit, ExitCode: " + std::to_string(code));
  return code;
}

std::string Plural(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string UsageLines() {
  std::string u;
  u += std::string("Usage: ZendrelChart [OPTIONS] INI-file") + kEol;
  u += std::string("       ZendrelChart [OPTIONS] -d DELIMITER LOG-file...") + kEol;
  return u;
}

std::string Usage() {
  std::string u = UsageLines();
  u += std::string("Draws the receiver's logs as a chart: one HTML page that any browser opens,") + kEol;
  u += std::string("offline, written to the current folder as NAME.html. With an INI file, its") + kEol;
  u += std::string("FILESTR log (with SWITCHHRS: every numbered file) is read.") + kEol;
  u += std::string("  -d DELIMITER     the logs' delimiter, named as in the INI file: TAB, COMMA,") + kEol;
  u += std::string("                   COLLON, a count of spaces, 0 (none)") + kEol;
  u += std::string("  -o FILE          write the page to FILE") + kEol;
  u += std::string("  --csv FILE       write the page's rows to FILE as CSV as well") + kEol;
  u += std::string("  --field LIST     draw only these series: numbers (2,7) or names (temp,hum)") + kEol;
  u += std::string("  --match TEXT     draw only records that contain TEXT") + kEol;
  u += std::string("  --decimal-comma  a comma between digits is the decimal mark") + kEol;
  u += std::string("  --axis2 LIST     these series on the right y axis (names, or places 1..)") + kEol;
  u += std::string("  --from TIME, --to TIME  only records logged from / to TIME,") + kEol;
  u += std::string("                   as yyyy-mm-dd [hh:mm[:ss]]") + kEol;
  u += std::string("  --gap SECONDS    a longer pause breaks the curve (default: 10 times the") + kEol;
  u += std::string("                   usual interval; 0: never)") + kEol;
  u += std::string("  --logs DIR       look for a relative FILESTR in DIR") + kEol;
  u += std::string("  --live           serve the chart to a browser and keep it growing as the") + kEol;
  u += std::string("                   receiver logs (ZendrelChart --live --help)") + kEol;
  u += std::string("  /?, -h, --help   show this text") + kEol;
  return u;
}

// Whether the INI file names the decimal comma (CHARTDECIMAL=COMMA), read
// with the receiver's own line rules.
bool IniDecimalComma(const std::string& ini) {
  if (OpenDiskFile(ini, FileMode::Input, kIniFileNumber) != 0) return false;
  bool comma = false;
  std::string line, key, value;
  while (FileAtEnd(kIniFileNumber) == 0 && FileLineInput(kIniFileNumber, line) == 0) {
    if (CLEANINISTR(line, key, value) && key == kDecimalKey) comma = UpperCased(value) == "COMMA";
  }
  FileClose(kIniFileNumber);
  return comma;
}

// The INI file through the receiver's reader: the same keys, %NAME%
// expansion and line rules as the receiver's own start-up.
int ReadSettings(const std::string& ini) {
  INITALIZEGLOBALS();
  if (!FileExists(ini)) {
    PrintLine("*** FATAL ERROR ****: INI file not found: " + ini);
    return Fail(kExitNoIniFile);
  }
  // The reader takes a lone "?" or "HELP" for a help request; as a path
  // it names the same file.
  std::string upper = UpperCased(ini);
  std::string name = upper == "?" || upper == "HELP" ? "./" + ini : ini;
  SetCommandLine({"ZendrelChart", name});
  ResetFileNameBuilder();
  // A failing read has printed its own lines, its exit line included.
  if (READINIFILE() != 0) return Globals.ExitCode;
  return 0;
}

bool ReadLogs(const std::vector<std::string>& logs, ChartCollector* collector) {
  for (const std::string& log : logs) {
    int32_t error = ReadLogFile(log, collector);
    if (error != 0) {
      PrintLine("***Error*** reading file: " + log);
      PrintLine("Error reported was: " + std::to_string(error));
      return false;
    }
  }
  return true;
}

// The last part of a path: the page of /etc/zendrel/lab.ini is lab.html in
// the current folder, never in a folder of settings or logs.
std::string BaseName(const std::string& path) {
  size_t at = path.find_last_of("/\\");
  return at == std::string::npos ? path : path.substr(at + 1);
}

// The folders a relative FILESTR is looked for in when its files are not
// found as named: the INI file's folder, then --logs DIR or else the folder
// a service run works in.
std::vector<std::string> LogFolders(const std::string& ini, const std::string& logs_folder) {
  std::vector<std::string> folders = {FolderOf(ini)};
  std::string other = logs_folder.empty() ? ServiceLogFolder() : logs_folder;
  if (!other.empty() && other.back() != '/' && other.back() != '\\') other += '/';
  folders.push_back(other);
  return folders;
}

std::vector<std::string> FindLogs(const std::string& file_template, int switch_hours,
                                  const std::vector<std::string>& folders) {
  std::vector<std::string> found = ExistingLogNames(file_template, switch_hours, "");
  for (const std::string& folder : folders) {
    if (!found.empty()) break;
    if (!folder.empty()) found = ExistingLogNames(file_template, switch_hours, folder);
  }
  return found;
}

int Run(const ChartOptions& options) {
  PageSource source;
  ChartSettings settings;
  settings.delimiter = options.delimiter;
  settings.format.decimal_comma = options.decimal_comma;
  settings.selectors = options.fields;
  settings.match = options.match;
  settings.has_from = options.has_from;
  settings.has_to = options.has_to;
  settings.from = options.from;
  settings.to = options.to;
  settings.pause = options.gap;
  std::string page_name = options.output;
  std::string ini = TrimSpaces(options.ini);
  if (options.logs_given) {
    source.files = options.logs;
    source.name = options.logs.front();
    if (page_name.empty()) page_name = PageNameFor(BaseName(options.logs.front()));
    for (const std::string& log : options.logs) {
      if (!FileExists(log)) {
        PrintLine("***Error*** log file not found: " + log);
        return Fail(kExitChartNoLogs);
      }
    }
  } else {
    // Trimmed as the receiver trims its argument, so that the file tested
    // is the file read (else " lab.ini" would fall back to another file).
    int status = ReadSettings(ini);
    if (status != 0) return status;
    if (!Globals.LogToFile) {
      PrintLine("***Error*** no log file: " + ini + " has no FILESTR");
      return Fail(kExitChartNoLogs);
    }
    source.name = ini;
    const std::vector<std::string> folders = LogFolders(ini, options.logs_folder);
    source.files = FindLogs(Globals.FileStr, Globals.SwitchHrs, folders);
    settings.delimiter = Globals.Delimiter;
    settings.format.decimal_comma = options.decimal_comma || IniDecimalComma(ini);
    if (page_name.empty()) page_name = PageNameFor(BaseName(ini));
    if (source.files.empty()) {
      std::string looked = "the current folder";
      for (const std::string& folder : folders) {
        if (!folder.empty()) looked += ", " + folder;
      }
      PrintLine("***Error*** no log file found for FILESTR: " + Globals.FileStr + " (looked in " +
                looked + ")");
      return Fail(kExitChartNoLogs);
    }
  }

  // The page never replaces a file it is made from.
  std::vector<std::string> inputs = source.files;
  if (!options.logs_given) inputs.push_back(ini);
  for (const std::string& output : {page_name, options.csv}) {
    if (output.empty()) continue;
    for (const std::string& input : inputs) {
      if (input == output || SameExistingFile(input, output)) {
        PrintLine("***Error*** the page would replace a file it is made from: " + output);
        return Fail(kExitChartPageNotWritten);
      }
    }
  }

  ChartCollector collector(settings);
  if (!ReadLogs(source.files, &collector)) return Fail(kExitChartLogUnreadable);
  ChartTable table = collector.Table();
  if (table.readings == 0) {
    PrintLine("***Error*** no reading with a number in " + Plural(table.records, "record", "records") +
              " of " + Plural(source.files.size(), "log file", "log files"));
    return Fail(kExitChartNoReadings);
  }

  std::vector<std::string> names;
  for (const SeriesInfo& info : table.series_info) names.push_back(info.name);
  std::vector<int> axes = ChooseAxes(table.low, table.high, names, options.axis2);
  int32_t error = WriteWholeFile(page_name, ChartPage(table, source, axes));
  if (error != 0) {
    PrintLine("***Error*** writing file: " + page_name);
    PrintLine("Error reported was: " + std::to_string(error));
    return Fail(kExitChartPageNotWritten);
  }
  if (!options.csv.empty()) {
    error = WriteWholeFile(options.csv, ChartCsv(table));
    if (error != 0) {
      PrintLine("***Error*** writing file: " + options.csv);
      PrintLine("Error reported was: " + std::to_string(error));
      return Fail(kExitChartPageNotWritten);
    }
  }
  PrintLine(PageTitle(table, source));
  if (table.unusable > 0) {
    PrintLine("Reading errors: " + Plural(table.unusable, "number", "numbers") +
              " too large or too small to draw");
  }
  PrintLine("Chart written to: " + page_name);
  if (!options.csv.empty()) PrintLine("Rows written to: " + options.csv);
  return kExitSuccess;
}

}  // namespace

int ReadChartSettings(const std::string& ini) { return ReadSettings(ini); }

bool ChartIniDecimalComma(const std::string& ini) { return IniDecimalComma(ini); }

std::string ProgramHeader(const std::string& program) {
  std::string h;
  h += "Program Name: " + program + kEol;
  h += std::string("Program Vers: ") + ZENDREL_VERSION + kEol;
  h += std::string("Written by the Zendrel authors.") + kEol;
  h += std::string("Released under the MIT licence: free to use, copy, change and pass on.") + kEol;
  h += std::string("Comes as it is, with no warranty of any kind.") + kEol;
  return h;
}

std::string ChartHeader() {
  return ProgramHeader("ZendrelChart") +
         "Pages include dygraphs (MIT licence, see dygraphs-copyright)." + kEol;
}

int ChartRun(const std::vector<std::string>& arguments) {
  ErrorScope scope(kModule, "ChartRun");
  ChartOptions options =
      ParseChartArguments(std::vector<std::string>(arguments.begin() + (arguments.empty() ? 0 : 1),
                                                   arguments.end()));
  if (options.help) {
    FilePrint(0, ChartHeader() + Usage(), false);
    return kExitSuccess;
  }
  if (!options.error.empty()) {
    PrintLine("*** FATAL ERROR ****: " + options.error);
    FilePrint(0, UsageLines() + "ZendrelChart --help tells more." + kEol, false);
    return Fail(kExitChartUsage);
  }
  // The memory a run takes is bounded by the page, not by the logs; should
  // the system still refuse it, the run ends with its own line and code.
  try {
    return Run(options);
  } catch (const std::bad_alloc&) {
    PrintLine("***Error*** out of memory");
    return Fail(kExitChartOutOfMemory);
  }
}
