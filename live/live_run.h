#pragma once
// ZendrelChart --live: serves the chart of the logs in a browser and keeps
// it growing as the receiver writes, until Ctrl+C or SIGTERM. Returns the
// exit status instead of ending the process.
//
// Exit statuses (console/exit_status.h): 0 stopped by Ctrl+C or SIGTERM (or
// help shown); 1 the command line is wrong, or this build has no live
// chart; 2 the INI file names no log; 53 to 56 the INI file as for the
// receiver; 7 the address and port cannot be listened on.

#include <string>
#include <vector>

// arguments: the program's own name first, then the command line.
int LiveRun(const std::vector<std::string>& arguments);
