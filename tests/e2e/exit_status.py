"""Every exit status of our programs, by the names of console/exit_status.h.

The Python tests compare statuses with these names; test_exit_status.py
checks that this list and the header's are the same.
"""

kExitSuccess = 0

kExitChartUsage = 1
kExitChartNoLogs = 2
kExitChartLogUnreadable = 3
kExitChartNoReadings = 4
kExitChartPageNotWritten = 5
kExitChartOutOfMemory = 6
kExitChartCannotServe = 7

kExitInterrupted = 9
kExitIllegalInstruction = 10
kExitArithmeticFault = 11
kExitMemoryFault = 12
kExitTerminationRequest = 13
kExitAbortSignal = 14

kExitKeyPressed = 50
kExitEotReceived = 51
kExitHelpShown = 52
kExitNoIniFile = 53
kExitIniOpenFailed = 54
kExitIniReadFailed = 55
kExitIniCloseFailed = 56
kExitNoPortString = 57
kExitPortOpenFailed = 58
kExitLogOpenFailed = 59
kExitPortReadFailed = 60
kExitLogWriteFailed = 61
kExitPortCloseFailed = 62
kExitLogCloseFailed = 63
kExitSwitchCloseFailed = 64
kExitSwitchOpenFailed = 65

kExitShipUsage = 70
kExitShipConfig = 71
kExitShipCredentials = 72
kExitShipNoLogs = 73
kExitShipPositionFile = 74
kExitShipCredentialsRefused = 75
kExitShipCertificateRefused = 76

kExitHangup = 129


def names():
    """Every name of the list with its status, in the order written."""
    return {name: value for name, value in globals().items() if name.startswith("kExit")}
