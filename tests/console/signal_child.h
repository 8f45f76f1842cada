#pragma once
// Platform half of the signal test child.

// Sends the signal to the whole process (POSIX kill) or raises it (Windows,
// where there is no other way to deliver it to oneself).
void SendSignalToSelf(int signal_number);
// SIGHUP on POSIX; nothing on Windows, which has no such signal.
void SendHangupToSelf();
// Tells the parent that the child is ready (stdout, unbuffered).
void SayReady();
// The integer-overflow exception on Windows (what INTO raises on 32-bit
// x86; x86-64 has no instruction for it); SIGFPE on POSIX.
void RaiseIntegerOverflow();
// Windows: installs the console control handler (a key poll) and sends the
// process a console control event of that type, as the system does: a thread
// started at the system's control routine. Nothing on POSIX.
void SendControlEventToSelf(int type);
// Windows: a key poll, which starts the session watch, then waits until its
// window exists. Nothing on POSIX.
void StartSessionWatchAndWait();
