// Where a service run of the receiver keeps its logs on POSIX systems: the
// working folder of its systemd unit (packaging/zendrel@.service.in).

#include "chart/chart_files.h"

std::string ServiceLogFolder() { return "/var/log/zendrel/"; }
