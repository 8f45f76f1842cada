#pragma once
// Platform half of the signal test child.

// Sends the signal to the whole process (POSIX kill) or raises it (Windows,
// where there is no other way to deliver it to oneself).
void SendSignalToSelf(int signal_number);
// SIGHUP on POSIX; nothing on Windows, which has no such signal.
void SendHangupToSelf();
// Tells the parent that the child is ready (stdout, unbuffered).
void SayReady();
