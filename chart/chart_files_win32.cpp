// Windows has no service unit of the receiver, so no folder of its own.

#include "chart/chart_files.h"

std::string ServiceLogFolder() { return std::string(); }
