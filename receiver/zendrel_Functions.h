#pragma once
// The receiver's procedures: INI file, settings, log naming, the receive
// loop, record processing and the opening and closing of port and log.
// Procedures that can end the run store the exit code in Globals.ExitCode
// and return it (0 to go on).

#include <cstdint>
#include <string>
#include <vector>

// The command line as started: the program's own name first, then the
// arguments. GETINIFILENAME reads it.
void SetCommandLine(int argc, char** argv);
void SetCommandLine(const std::vector<std::string>& arguments);

// Forgets the log name builder's counter, prefix and suffix, so that the
// next BUILDFILESTR starts a new run's series.
void ResetFileNameBuilder();

int8_t GETINIFILENAME(const std::string& header, const std::string& fallback);
bool CLEANINISTR(const std::string& line, std::string& key, std::string& value);
int8_t READINIFILE();
int8_t EVALGLOBALS();
std::string BUILDFILESTR();
bool BUILDSTATUSSTR();
int8_t CHECKTIME();
int8_t OPENCOMMUNICATIONS();
int8_t PROCESSDATA(std::string& line);
int8_t COMMUNICATIONS();
int8_t CLOSECOMMUNICATIONS();
