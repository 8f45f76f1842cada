// The chart program's run, step by step; every message is a console line.

#include "chart/chart_run.h"

#include "chart/bucket_reduction.h"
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

namespace {

constexpr const char* kModule = "chart_run";
constexpr const char* kEol = "\r\n";


void PrintLine(const std::string& text) { FilePrint(0, text, true); }

int Fail(int code) {
  PrintLine("***ERROR*** exit, ExitCode: " + std::to_string(code));
  return code;
}

std::string Usage() {
  std::string u;
  u += std::string("Usage: ZendrelChart [-o FILE] [--field LIST] INI-file") + kEol;
  u += std::string("       ZendrelChart [-o FILE] [--field LIST] -d DELIMITER LOG-file...") + kEol;
  u += std::string("Draws the receiver's logs as a chart: one HTML page that any browser opens,") + kEol;
  u += std::string("offline. With an INI file, its FILESTR log (with SWITCHHRS: every numbered") + kEol;
  u += std::string("file) is read and the page is written beside the INI file, as NAME.html.") + kEol;
  u += std::string("  -d DELIMITER  the logs' delimiter, named as in the INI file: TAB, COMMA,") + kEol;
  u += std::string("                COLLON, a count of spaces, 0 (none); the page goes beside") + kEol;
  u += std::string("                the first log") + kEol;
  u += std::string("  -o FILE       write the page to FILE") + kEol;
  u += std::string("  --field LIST  draw only these series: numbers (2,7) or names (temp,hum)") + kEol;
  u += std::string("  --decimal-comma  a comma between digits is the decimal mark") + kEol;
  u += std::string("  /?, -h, --help  show this text") + kEol;
  return u;
}

// The INI file through the receiver's reader: the same keys, %NAME%
// expansion and line rules as the receiver's own start-up.
int ReadSettings(const std::string& given) {
  INITALIZEGLOBALS();
  // Trimmed as the receiver trims its argument, so that the file tested is
  // the file read (else " lab.ini" would fall back to another INI file).
  const std::string ini = TrimSpaces(given);
  if (!FileExists(ini)) {
    PrintLine("*** FATAL ERROR ****: INI file not found: " + ini);
    return Fail(kExitNoIniFile);
  }
  // The reader takes a lone "?" or "HELP" for a help request; as a path
  // it names the same file.
  std::string upper = UpperCased(TrimSpaces(ini));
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

}  // namespace

std::string ChartHeader() {
  std::string h;
  h += std::string("Program Name: ZendrelChart") + kEol;
  h += std::string("Program Vers: 1.0 (24 December 2026)") + kEol;
  h += std::string("Written by the Zendrel authors.") + kEol;
  h += std::string("Released under the MIT licence: free to use, copy, change and pass on.") + kEol;
  h += std::string("Comes as it is, with no warranty of any kind.") + kEol;
  h += std::string("Pages include dygraphs (MIT licence, see dygraphs-copyright).") + kEol;
  return h;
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
    FilePrint(0, ChartHeader() + Usage(), false);
    PrintLine("*** FATAL ERROR ****: " + options.error);
    return Fail(kExitChartUsage);
  }

  PageSource source;
  std::string delimiter = options.delimiter;
  std::string page_name = options.output;
  if (options.logs_given) {
    source.files = options.logs;
    source.name = options.logs.front();
    if (page_name.empty()) page_name = PageNameFor(options.logs.front());
    for (const std::string& log : options.logs) {
      if (!FileExists(log)) {
        PrintLine("***Error*** log file not found: " + log);
        return Fail(kExitChartNoLogs);
      }
    }
  } else {
    int status = ReadSettings(options.ini);
    if (status != 0) return status;
    if (!Globals.LogToFile) {
      PrintLine("***Error*** no log file: " + options.ini + " has no FILESTR");
      return Fail(kExitChartNoLogs);
    }
    source.name = options.ini;
    source.files = ExistingLogNames(Globals.FileStr, Globals.SwitchHrs, FolderOf(options.ini));
    delimiter = Globals.Delimiter;
    if (page_name.empty()) page_name = PageNameFor(options.ini);
    if (source.files.empty()) {
      PrintLine("***Error*** no log file found for FILESTR: " + Globals.FileStr);
      return Fail(kExitChartNoLogs);
    }
  }

  // The page never replaces a file it is made from.
  std::vector<std::string> inputs = source.files;
  if (!options.logs_given) inputs.push_back(options.ini);
  for (const std::string& input : inputs) {
    if (input == page_name || SameExistingFile(input, page_name)) {
      PrintLine("***Error*** the page would replace a file it is made from: " + page_name);
      return Fail(kExitChartPageNotWritten);
    }
  }

  ChartCollector collector(delimiter, NumberFormat{options.decimal_comma}, options.fields);
  if (!ReadLogs(source.files, &collector)) return Fail(kExitChartLogUnreadable);
  ChartTable table = ReduceIfLarge(collector.Table());
  if (table.readings == 0) {
    PrintLine("***Error*** no reading with a number in " + std::to_string(table.records) +
              " records of " + std::to_string(source.files.size()) + " log files");
    return Fail(kExitChartNoReadings);
  }

  int32_t error = WritePageFile(page_name, ChartPage(table, source));
  if (error != 0) {
    PrintLine("***Error*** writing file: " + page_name);
    PrintLine("Error reported was: " + std::to_string(error));
    return Fail(kExitChartPageNotWritten);
  }
  PrintLine(PageTitle(table, source));
  PrintLine("Chart written to: " + page_name);
  return kExitSuccess;
}
