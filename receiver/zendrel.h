#pragma once
// The receiver's entry: its steps in order, with the exit status returned
// instead of ending the process, so that whole runs can be driven in tests.

// start_services installs the signal handlers and the locale; tests pass
// false so that no real signal handling is installed in the test process.
int ZendrelRun(int argc, char** argv, bool start_services = true);
