#pragma once
// ZendrelChart's steps: command line, INI file (with the receiver's own
// reader), logs, table, page. Returns the exit status instead of ending the
// process, so that whole runs can be driven in tests.
//
// Exit statuses: 0 the page was written (or help was shown); 1 the command
// line is wrong; 53 the INI file was not found, 54 to 56 it could not be
// opened, read or closed (as for the receiver); 2 no log file (no FILESTR,
// or none of its files exists); 3 a log file could not be read; 4 the logs
// hold no reading with a number; 5 the page could not be written, or its
// name is one of the files read.

#include <string>
#include <vector>

// arguments: the program's own name first, then the command line.
int ChartRun(const std::vector<std::string>& arguments);

// The header that every program of the project but the receiver and the
// viewer shows in its help: its name, the project's version, the licence.
std::string ProgramHeader(const std::string& program);

// The program header, as the help and a wrong command line show it.
std::string ChartHeader();

// The INI file through the receiver's reader, as the chart reads it (the
// settings are then in Globals): 0, or the exit status after the lines that
// say why. For the live chart, which reads the same INI files.
int ReadChartSettings(const std::string& ini);
// Whether the INI file asks the chart to read decimal commas.
bool ChartIniDecimalComma(const std::string& ini);

