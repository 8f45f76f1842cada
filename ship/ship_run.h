#pragma once
// ZendrelShip's run: reads its settings, follows the receivers' logs and
// publishes every record to the broker until a signal ends it (or an end
// that needs a person). Returns the exit status (console/exit_status.h).

#include <string>
#include <vector>

// arguments with the program's own name first.
int ShipRun(const std::vector<std::string>& arguments);

std::string ShipHeader();
