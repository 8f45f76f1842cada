// The receiver's procedures: INI file, settings and status text, log
// naming and switching, the receive loop with the port watch, records, and
// the opening and closing of port and log.

#include "receiver/zendrel_Functions.h"

#include <cstdio>

#include "console/clock.h"
#include "console/error.h"
#include "console/exit_status.h"
#include "console/keys.h"
#include "files/file_lookup.h"
#include "files/file_table.h"
#include "files/serial.h"
#include "receiver/ini_values.h"
#include "receiver/text_value.h"
#include "receiver/zendrel_Globals.h"

namespace {

constexpr const char* kModule = "zendrel_Functions";
constexpr int kIniFile = 1;
constexpr int kPort = 2;
constexpr int kLogFile = 3;
constexpr int kNamesPerTemplate = 10000;
// The receive loop's line buffer: reserved so that usual lines never
// allocate, and given back after a line that made it grow past the kept size.
constexpr size_t kLineReserve = 1024;
constexpr size_t kLineKeptCapacity = 64 * 1024;

std::vector<std::string>& CommandLine() {
  static std::vector<std::string> arguments;
  return arguments;
}

struct FileNameBuilder {
  int32_t counter = -1;  // number of the latest name, -1 before the first
  std::string prefix;
  std::string suffix;
};

FileNameBuilder& NameBuilder() {
  static FileNameBuilder builder;
  return builder;
}

void PrintLine(const std::string& text) { FilePrint(0, text, true); }

// Our own line for the one case the log cannot be kept clean: a write
// failed and its bytes could not be taken out of the file again.
void PrintCutRecordLine() {
  PrintLine("***Error*** the log may end in a cut record: " + Globals.FileStr);
}

void PrintExitLine(int32_t code) {
  PrintLine("***ERROR*** exit, ExitCode: " + std::to_string(code));
}

int8_t Stop(int32_t code) {
  Globals.ExitCode = code;
  return static_cast<int8_t>(code);
}

int8_t CurrentStatus() { return static_cast<int8_t>(Globals.ExitCode); }

// A switch counts only as the whole argument: a path such as /home/me/x.ini
// or C:\data-hourly\x.ini merely contains "/H" or "-H" and is no request.
bool IsHelpSwitch(const std::string& argument) {
  static const char* const kSwitches[] = {"/?", "/H", "/HELP", "-?",     "-H",
                                          "-HELP", "--?", "--H", "--HELP"};
  std::string upper = UpperCased(TrimSpaces(argument));
  for (const char* help : kSwitches) {
    if (upper == help) return true;
  }
  return false;
}

bool AsksForHelp(const std::vector<std::string>& arguments) {
  std::string joined;
  for (size_t i = 1; i < arguments.size(); ++i) {
    if (i > 1) joined += ' ';
    joined += arguments[i];
  }
  joined = TrimSpaces(UpperCased(joined));
  if (joined.empty()) return false;
  if (joined == "?" || joined == "HELP") return true;
  for (size_t i = 1; i < arguments.size(); ++i) {
    if (IsHelpSwitch(arguments[i])) return true;
  }
  return false;
}

std::string IniNameFromProgram(const std::string& program) {
  std::string name = TrimSpaces(program);
  if (name.size() >= 4 && LowerCased(name.substr(name.size() - 4)) == ".exe") {
    return name.substr(0, name.size() - 3) + "ini";
  }
  return name + ".ini";
}

void ApplySetting(const std::string& key, const std::string& value) {
  GlobalsRecord& g = Globals;
  if (key == "PORTSTR") {
    g.PortStr = value;
  } else if (key == "APNDTIME") {
    if (SwitchesFlagOn(value)) g.ApndTime = 1;
  } else if (key == "STDOUT") {
    if (SwitchesFlagOn(value)) g.StdOut = 1;
  } else if (key == "FILESTR") {
    g.FileStr = ExpandFileTemplate(value);
    g.LogToFile = 1;
  } else if (key == "SWITCHHRS") {
    g.SwitchHrs = SwitchHoursFromValue(value);
  } else if (key == "DELIMITER") {
    g.Delimiter = DelimiterFromValue(value);
  } else if (key == "EOL") {
    g.Eol = EolFromValue(value);
  } else if (key == "EXITKEY") {
    g.ExitKey = ExitKeyFromValue(value);
  }
}

int8_t IniFailure(const char* what, int32_t error, int32_t code) {
  PrintLine(std::string(what) + Globals.IniFile);
  PrintLine("Error code returned was: " + std::to_string(error));
  PrintExitLine(code);
  return Stop(code);
}

std::string DelimiterLine(const std::string& delimiter) {
  if (delimiter == ", ") return "Delimiter: Comma";
  if (delimiter == ": ") return "Delimiter: Collon";
  if (delimiter == "\t") return "Delimiter: Tab";
  if (delimiter.empty()) return "Delimiter: none";
  return "Delimiter: \"" + delimiter + "\"";
}

std::string EolLine(const std::string& eol) {
  if (eol == "\r") return "EOL: carriage return";
  if (eol == "\n") return "EOL: line feed";
  return "EOL: carriage return plus line feed";
}

std::string ExitKeyLine(int8_t key) {
  if (key == 24) return "Press 'Ctrl' and  'X' to exit.";
  if (key == 27) return "Press 'Escape' key to exit.";
  return std::string("Press '") + static_cast<char>(key) + "' key to exit.";
}

std::string NumberedName(const FileNameBuilder& builder) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%04d", static_cast<int>(builder.counter % 10000));
  return builder.prefix + digits + builder.suffix;
}

// The port while the receive loop runs. A port whose status cannot be read
// (a USB adapter unplugged) is lost: it is closed at once, so that the
// kernel can give the adapter its old name when it comes back, and opened
// again from the same port string at most once a second, only while its
// device is there. The line being received when the port is lost is cut
// off: it is shown on the console but never logged, so that no record
// joins bytes from before the loss with bytes from after it. A device that
// cannot come back as itself (a pseudo-terminal, whose number the system
// gives to the next terminal opened) is never opened again: the receiver
// would take over someone else's terminal and log what is typed there.
struct PortWatch {
  bool lost = false;
  bool can_return = true;  // asked while the port is open
  double next_attempt = 0;  // SecondsTimer() reading
};

constexpr double kReopenInterval = 1.0;  // seconds

PortWatch& Watch() {
  static PortWatch watch;
  return watch;
}

std::string AtTimeOnDate() { return " at " + TimeText() + " on " + DateText(); }

void LosePort(PortWatch& watch, std::string& line) {
  FileClose(kPort);
  std::string text = "Port lost" + AtTimeOnDate() + ": " + Globals.PortStr +
                     (watch.can_return ? " (trying again every second" : " (a pseudo-terminal does not come back");
  if (!line.empty()) text += "; unfinished line not logged: \"" + line + "\"";
  PrintLine(text + ")");
  line.clear();
  watch.lost = true;
  watch.next_attempt = SecondsTimer() + kReopenInterval;
}

// One attempt when it is due. It takes no longer than the port string's own
// line waits, so keys are answered while the port is gone.
void TryToReopen(PortWatch& watch) {
  if (!watch.can_return || SecondsTimer() < watch.next_attempt) return;
  const GlobalsRecord& g = Globals;
  if (SerialPortPresent(g.PortStr) && OpenSerialFile(kPort, g.PortStr) == 0) {
    watch.lost = false;
    PrintLine("Port back" + AtTimeOnDate() + ": " + g.PortStr);
  }
  // Counted from the end of the attempt: a long line wait still leaves the
  // keys a whole second.
  watch.next_attempt = SecondsTimer() + kReopenInterval;
}

// yyyy-mm-dd from the mm-dd-yyyy date text.
void AppendRecordDate(std::string& out, const std::string& date) {
  if (date.size() < 10) {
    out += date;  // the clock failed: its empty text, never a torn date
    return;
  }
  out.append(date, 6, 4);
  out += '-';
  out.append(date, 0, 2);
  out += '-';
  out.append(date, 3, 2);
}

}  // namespace

void SetCommandLine(int argc, char** argv) {
  std::vector<std::string> arguments;
  for (int i = 0; i < argc; ++i) arguments.emplace_back(argv[i] != nullptr ? argv[i] : "");
  SetCommandLine(arguments);
}

void SetCommandLine(const std::vector<std::string>& arguments) { CommandLine() = arguments; }

void ResetFileNameBuilder() { NameBuilder() = FileNameBuilder(); }

int8_t GETINIFILENAME(const std::string& header, const std::string& fallback) {
  ErrorScope scope(kModule, "GETINIFILENAME");
  GlobalsRecord& g = Globals;
  const std::vector<std::string>& arguments = CommandLine();
  std::string tried = "These filneames were tried:" + g.Eol;

  if (AsksForHelp(arguments)) {
    FilePrint(0, header, false);
    PrintLine("Normal exit, ExitCode: " + std::to_string(kExitHelpShown));
    return Stop(kExitHelpShown);
  }

  std::string candidates[3];
  int count = 0;
  if (arguments.size() > 1) {
    std::string first = TrimSpaces(arguments[1]);
    if (!first.empty()) candidates[count++] = first;
  }
  candidates[count++] = IniNameFromProgram(arguments.empty() ? std::string() : arguments[0]);
  candidates[count++] = fallback;
  for (int i = 0; i < count; ++i) {
    tried += candidates[i] + g.Eol;
    if (FileExists(candidates[i])) {
      g.IniFile = candidates[i];
      return 0;
    }
  }

  FilePrint(0, header, false);
  PrintLine("*** FATAL ERROR ****: No INI file found.");
  PrintLine(tried);  // its own line end after the last name leaves an empty line
  PrintExitLine(kExitNoIniFile);
  return Stop(kExitNoIniFile);
}

bool CLEANINISTR(const std::string& line, std::string& key, std::string& value) {
  ErrorScope scope(kModule, "CLEANINISTR");
  std::string text = TrimSpaces(line);
  size_t comment = text.find(';');
  if (comment == 0) return false;
  if (comment != std::string::npos) text = TrimSpaces(text.substr(0, comment));
  if (text.empty()) return false;

  std::string printable;
  printable.reserve(text.size());
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 32 || u > 126 || c == '"' || c == '\'') continue;
    printable += c;
  }
  printable = TrimSpaces(printable);
  if (printable.empty()) return false;
  size_t equals = printable.find('=');
  if (equals == std::string::npos || equals == 0 || equals == printable.size() - 1) return false;

  // The printable text only decides whether the line is a setting at all.
  // The split is made at the line's own first '=': a quote, TAB or 8-bit
  // character before it must not move the cut into the key or the value.
  size_t cut = text.find('=');
  // Next to the '=' and at the ends of key and value a TAB counts as a
  // blank, so that columns aligned with TABs still name their keys.
  key = UpperCased(TrimBlanks(text.substr(0, cut)));
  value = TrimBlanks(text.substr(cut + 1));
  return !key.empty() && !value.empty();
}

int8_t READINIFILE() {
  ErrorScope scope(kModule, "READINIFILE");
  GlobalsRecord& g = Globals;
  int8_t status = GETINIFILENAME(g.HeaderStr, "Zendrel.ini");
  if (status != 0) return status;

  int32_t error = OpenDiskFile(g.IniFile, FileMode::Input, kIniFile);
  if (error != 0) return IniFailure("*** FATAL ERROR ****: opening: ", error, kExitIniOpenFailed);

  std::string line;
  std::string key;
  std::string value;
  while (FileAtEnd(kIniFile) == 0) {
    error = FileLineInput(kIniFile, line);
    if (error != 0) {
      FileClose(kIniFile);
      return IniFailure("*** FATAL ERROR **** reading: ", error, kExitIniReadFailed);
    }
    if (CLEANINISTR(line, key, value)) ApplySetting(key, value);
  }

  error = FileClose(kIniFile);
  if (error != 0) return IniFailure("*** FATAL ERROR **** closing: ", error, kExitIniCloseFailed);
  return 0;
}

int8_t EVALGLOBALS() {
  ErrorScope scope(kModule, "EVALGLOBALS");
  GlobalsRecord& g = Globals;
  if (g.PortStr.empty()) {
    PrintLine("*** FATAL ERROR ****: PortStr not found in " + g.IniFile);
    PrintExitLine(kExitNoPortString);
    return Stop(kExitNoPortString);
  }
  if (g.SwitchHrs != 0) g.FileStr = BUILDFILESTR();
  if (BUILDSTATUSSTR()) PrintLine(g.StatusStr);
  return 0;
}

std::string BUILDFILESTR() {
  ErrorScope scope(kModule, "BUILDFILESTR");
  GlobalsRecord& g = Globals;
  if (!g.LogToFile) return std::string();
  if (g.SwitchHrs == 0) return g.FileStr;

  FileNameBuilder& builder = NameBuilder();
  if (builder.counter < 0) {
    size_t field = g.FileStr.find("0000");
    if (field == std::string::npos) {
      g.SwitchHrs = 0;
      return g.FileStr;
    }
    builder.prefix = g.FileStr.substr(0, field);
    size_t after = g.FileStr.find_first_not_of('0', field + 4);
    builder.suffix = after == std::string::npos ? std::string() : g.FileStr.substr(after);
  }

  // At most one lap of the four-digit field: when every number is taken the
  // search ends on the name it reached, an existing file that the log is
  // then appended to, so the search ends and no record is lost.
  for (int tried = 0; tried < kNamesPerTemplate; ++tried) {
    // Only the last four digits reach the name, so the counter wraps there.
    builder.counter = (builder.counter + 1) % kNamesPerTemplate;
    g.FileStr = NumberedName(builder);
    if (!FileExists(g.FileStr)) break;
  }
  return g.FileStr;
}

bool BUILDSTATUSSTR() {
  ErrorScope scope(kModule, "BUILDSTATUSSTR");
  GlobalsRecord& g = Globals;
  const std::string& eol = g.Eol;
  std::string& s = g.StatusStr;
  s.clear();
  s += eol;
  s += "===" + g.ProgName + " Ver " + g.ProgVers + " ===" + eol;
  s += "Using INI file: " + eol;
  s += g.IniFile + eol;
  s += "Using Port Str: " + g.PortStr + eol;
  if (g.ApndTime) s += "Appending date/time to data." + eol;
  if (!g.FileStr.empty()) {
    s += "Logging data to: " + g.FileStr + eol;
    s += DelimiterLine(g.Delimiter) + eol;
    s += EolLine(g.Eol) + eol;
  }
  s += "Start: " + g.StartDate + " " + g.StartTime + eol;
  s += "Press '?' or '/' to redispaly this message" + eol;
  s += ExitKeyLine(g.ExitKey) + eol;
  return g.StdOut != 0;
}

int8_t CHECKTIME() {
  ErrorScope scope(kModule, "CHECKTIME");
  GlobalsRecord& g = Globals;
  if (g.SwitchHrs == 0) return 0;
  g.CurHour = static_cast<int8_t>(HourOfDay());
  if (g.CurHour == g.LastHour) return 0;
  g.LastHour = g.CurHour;
  ++g.HourCount;
  if (g.HourCount <= g.SwitchHrs) return CurrentStatus();

  int32_t error = FileClose(kLogFile);
  if (error != 0) {
    PrintLine("***Error*** closing file during file switch: " + g.FileStr);
    PrintLine("Error reported was: " + std::to_string(error));
    return Stop(kExitSwitchCloseFailed);
  }
  g.FileStr = BUILDFILESTR();
  error = OpenDiskFile(g.FileStr, FileMode::Append, kLogFile);
  if (error != 0) {
    PrintLine("***Error*** opening file during file switch: " + g.FileStr);
    PrintLine("Error reported was: " + std::to_string(error));
    PrintLine("***ERROR*** ExitCode: " + std::to_string(kExitSwitchOpenFailed));
    return Stop(kExitSwitchOpenFailed);
  }
  BUILDSTATUSSTR();
  g.HourCount = 0;
  return CurrentStatus();
}

int8_t OPENCOMMUNICATIONS() {
  ErrorScope scope(kModule, "OPENCOMMUNICATIONS");
  GlobalsRecord& g = Globals;
  int32_t error = OpenSerialFile(kPort, g.PortStr);
  if (error != 0) {
    PrintLine("***Fatal Error*** opening com port using string: ");
    PrintLine(g.PortStr);
    PrintLine("Error code was: " + std::to_string(error));
    PrintExitLine(kExitPortOpenFailed);
    g.ExitCode = kExitPortOpenFailed;
  }
  if (g.LogToFile) {
    error = OpenDiskFile(g.FileStr, FileMode::Append, kLogFile);
    if (error != 0) {
      PrintLine("***Error*** opening file: " + g.FileStr);
      PrintLine("Error reported was: " + std::to_string(error));
      FileClose(kPort);
      PrintExitLine(kExitLogOpenFailed);
      g.ExitCode = kExitLogOpenFailed;
    }
  }
  return CurrentStatus();
}

int8_t PROCESSDATA(std::string& line) {
  ErrorScope scope(kModule, "PROCESSDATA");
  GlobalsRecord& g = Globals;
  // The console form and the record are made around the line in its own
  // buffer and taken off again, never in copies of it: a line of 40 MB
  // then costs no second 40 MB here, and a short one no allocation.
  // Kept between lines so that a record costs no allocation once warm.
  static std::string* record_prefix_buffer = new std::string;
  static std::string* console_prefix_buffer = new std::string;
  std::string& record_prefix = *record_prefix_buffer;
  std::string& console_prefix = *console_prefix_buffer;
  record_prefix.clear();
  if (g.ApndTime) {
    const std::string date = DateText();
    const std::string time = TimeText();
    AppendRecordDate(record_prefix, date);
    record_prefix += g.Delimiter;
    record_prefix += time;
    record_prefix += g.Delimiter;
    if (g.StdOut) {
      console_prefix = record_prefix;
    } else {
      console_prefix.clear();
      AppendRecordDate(console_prefix, date);
      console_prefix += "  ";
      console_prefix += time;
      console_prefix += "    ";
    }
    line.insert(0, console_prefix);
    FilePrint(0, line, true);
    line.erase(0, console_prefix.size());
  } else {
    FilePrint(0, line, true);
  }

  if (!g.LogToFile) {
    line.clear();
    return CurrentStatus();
  }
  int8_t switched = CHECKTIME();
  if (switched != 0) return switched;

  g.LogHandle = FileStream(kLogFile);
  line.insert(0, record_prefix);
  line += g.Eol;
  FilePrint(kLogFile, line, false);
  int32_t error = ErrorNumber();
  int32_t flushed = g.LogHandle.Flush();
  // A record that only the flush failed to deliver (a full disk) is lost
  // just the same, so it counts as a failed write. Either way the file
  // table has taken the record's bytes out of the file again.
  if (error == 0) error = flushed;
  if (error != 0) {
    line.erase(line.size() - g.Eol.size());
    line.erase(0, record_prefix.size());
    PrintLine("***Error*** writting file: " + g.FileStr);
    PrintLine("Error reported was: " + std::to_string(error));
    if (FileCutBackFailed(kLogFile)) PrintCutRecordLine();
    return Stop(kExitLogWriteFailed);
  }
  line.clear();
  return CurrentStatus();
}

int8_t COMMUNICATIONS() {
  ErrorScope scope(kModule, "COMMUNICATIONS");
  GlobalsRecord& g = Globals;
  while (!PollKey().empty()) {
  }

  std::string line;
  line.reserve(kLineReserve);
  PortWatch& watch = Watch();
  watch = PortWatch();
  watch.can_return = SerialPortCanReturn(g.PortStr);
  while (g.ExitCode == 0) {
    if (watch.lost) {
      Pause(25);
      TryToReopen(watch);
    } else if (const int at_end = FileAtEnd(kPort); at_end != 0) {
      if (at_end < 0) LosePort(watch, line);
      Pause(25);
    } else {
      char byte = 0;
      size_t got = 0;
      int32_t error = FileGet(kPort, &byte, 1, &got);
      if (error != 0) {
        PrintLine("***Fatal Error*** reading com port");
        PrintLine(g.PortStr);
        PrintLine("Error code was: " + std::to_string(error));
        g.ExitCode = kExitPortReadFailed;
      } else if (got == 1) {
        unsigned char b = static_cast<unsigned char>(byte);
        if (b == 9 || (b >= 32 && b <= 126)) line += byte;
        if ((b == 13 || b == 10 || b == 4) && !line.empty()) {
          g.ExitCode = PROCESSDATA(line);
          // A long line's memory goes back once its record is written.
          if (line.empty() && line.capacity() > kLineKeptCapacity) {
            std::string().swap(line);
            line.reserve(kLineReserve);
          }
        }
        // A failure of the last record outranks the normal end: a lost
        // record must not be reported as a normal exit.
        if (b == 4 && g.ExitCode == 0) g.ExitCode = kExitEotReceived;
      }
    }
    if (g.ExitCode == 0) {
      std::string key = PollKey();
      // Only a key actually taken can be the exit key: an exit key of 0
      // would otherwise match the idle keyboard at once.
      if (!key.empty()) {
        int code = static_cast<unsigned char>(key[0]);
        if (code == '?' || code == '/') {
          PrintLine(g.StatusStr);
        } else if (code == g.ExitKey) {
          g.ExitCode = kExitKeyPressed;
        }
      }
    }
  }
  return CurrentStatus();
}

int8_t CLOSECOMMUNICATIONS() {
  ErrorScope scope(kModule, "CLOSECOMMUNICATIONS");
  GlobalsRecord& g = Globals;
  const int32_t ending = g.ExitCode;
  // What follows is what a hurried end must still show.
  MarkEndConsoleLines();
  // A port lost in the receive loop was closed there; there is nothing
  // left to close.
  const bool closed_when_lost = Watch().lost && !FileIsOpen(kPort);
  int32_t error = closed_when_lost ? 0 : FileClose(kPort);
  if (error != 0) {
    PrintLine("***Error*** closing file COM port");
    PrintLine("Error reported was: " + std::to_string(error));
    g.ExitCode = kExitPortCloseFailed;
  }
  if (g.LogToFile && FileIsOpen(kLogFile)) {
    // Flushed before the close, so that a closing line the disk cannot take
    // whole is taken out again while the file is still ours to ask about.
    // Its failure is not reported. A cut record that the failed write
    // before it left behind was said then; it is said again only when this
    // line's own bytes could not be taken out.
    const bool cut_already_said = FileCutBackFailed(kLogFile);
    FilePrint(kLogFile,
              "Exit Code: " + std::to_string(ending) + " at " + TimeText() + " on " + DateText(),
              true);
    if (ErrorNumber() == 0) FileStream(kLogFile).Flush();
    if (ErrorNumber() != 0 && !cut_already_said && FileCutBackFailed(kLogFile)) {
      PrintCutRecordLine();
    }
    error = FileClose(kLogFile);
    if (error != 0) {
      PrintLine("***Error*** closing file: " + g.FileStr);
      PrintLine("Error reported was: " + std::to_string(error));
      g.ExitCode = kExitLogCloseFailed;
    }
  }
  if (ending == kExitKeyPressed) {
    PrintLine("Normal exit, User pressed exit key");
  } else if (ending == kExitEotReceived) {
    PrintLine("Normal exit, EOT recieved in data stream");
  } else {
    PrintExitLine(ending);
  }
  return CurrentStatus();
}
