#pragma once
// Every exit status of our programs, by name: users and service managers
// act on these numbers, so each one means the same in every program.
// tests/e2e/exit_status.py mirrors this list for the Python tests (a test
// checks that the two agree).

enum ExitStatus : int {
  kExitSuccess = 0,               // the viewer's Escape, the chart's page written or help shown

  // The chart's own ends.
  kExitChartUsage = 1,            // the command line was not understood
  kExitChartNoLogs = 2,           // no log file was found
  kExitChartLogUnreadable = 3,    // a log file could not be read
  kExitChartNoReadings = 4,       // the logs hold no reading
  kExitChartPageNotWritten = 5,   // the page could not be written
  kExitChartOutOfMemory = 6,      // the system refused the memory a run needs
  kExitChartCannotServe = 7,      // the live chart cannot listen on its address and port

  // The abort report: the status is the report's error number.
  kExitInterrupted = 9,           // Ctrl+C (SIGINT)
  kExitIllegalInstruction = 10,   // SIGILL
  kExitArithmeticFault = 11,      // SIGFPE, an integer division by zero
  kExitMemoryFault = 12,          // SIGSEGV, an access violation
  kExitTerminationRequest = 13,   // SIGTERM
  kExitAbortSignal = 14,          // SIGABRT

  // The receiver's orderly ends. 52 to 59 end the start-up; 50, 51, 60,
  // 61, 64 and 65 end the receive loop; 62 and 63 replace that code when
  // closing fails.
  kExitKeyPressed = 50,
  kExitEotReceived = 51,
  kExitHelpShown = 52,
  kExitNoIniFile = 53,
  kExitIniOpenFailed = 54,
  kExitIniReadFailed = 55,
  kExitIniCloseFailed = 56,
  kExitNoPortString = 57,
  kExitPortOpenFailed = 58,
  kExitLogOpenFailed = 59,
  kExitPortReadFailed = 60,
  kExitLogWriteFailed = 61,
  kExitPortCloseFailed = 62,
  kExitLogCloseFailed = 63,
  kExitSwitchCloseFailed = 64,
  kExitSwitchOpenFailed = 65,

  // ZendrelShip's own ends. A stop is SIGTERM (13) or SIGINT (9).
  kExitShipUsage = 70,                // the command line was not understood
  kExitShipConfig = 71,               // the settings file is missing or holds a bad value
  kExitShipCredentials = 72,          // the credentials file is unreadable, bad, or others may read it
  kExitShipNoLogs = 73,               // an INI file names no log file
  kExitShipPositionFile = 74,         // the position file cannot be read or written at start
  kExitShipCredentialsRefused = 75,   // the broker refused the credentials or the client
  kExitShipCertificateRefused = 76,   // the broker's certificate failed verification

  // The terminal hung up, or the Windows console closed or the session
  // ended: the status of a POSIX hang-up, apart from every other end.
  kExitHangup = 129,
};
