#pragma once
// The receiver's one program-wide record of settings and run state. Every
// procedure reads and writes its fields directly.

#include <cstdint>
#include <string>

#include "files/file_table.h"

struct GlobalsRecord {
  int8_t LastHour = 0;   // hour of day seen at the last log-switch check
  int8_t CurHour = 0;    // hour of day taken at start and at each check
  std::string ProgName;
  std::string ProgVers;
  std::string HeaderStr;  // shown for the help switch and a missing INI file
  std::string StatusStr;  // settings in use and how to exit
  std::string IniFile;
  std::string PortStr;
  int8_t ApndTime = 0;    // prefix records with date and time
  std::string FileStr;    // log file template, then the name in use
  int8_t LogToFile = 0;
  int8_t SwitchHrs = 0;   // hour changes a log file covers; 0 never switch
  std::string Delimiter;
  std::string Eol;
  int8_t StdOut = 0;      // status at start, delimited console form
  FileStreamRef LogHandle;
  int8_t ExitKey = 0;
  std::string StartTime;
  std::string StartDate;
  int32_t ExitCode = 0;
  int8_t HourCount = 0;   // hour changes since start or the last switch
};

extern GlobalsRecord Globals;

// Puts every setting to its default; always returns 0.
int8_t INITALIZEGLOBALS();
