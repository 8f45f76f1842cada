// The Zendrel program: runs the entry and ends the process with its status
// through exit processing.

#include "console/runtime.h"
#include "receiver/zendrel.h"

// Exit processing closes whatever is still open, so buffered log output is
// written out before the process ends.
int main(int argc, char** argv) { EndProcess(ZendrelRun(argc, argv)); }
