#pragma once
// What the shared half of start and exit processing needs from the platform
// half, and what the platform half's signal handlers need from the shared one.

#include <cstddef>
#include <cstdint>

// Platform part of StartRuntimeServices: signal handlers, the signal thread
// (POSIX), the unhandled-exception filter (Windows).
void StartPlatformSignals();

// Flushes the standard streams and ends the process at once, without running
// static destructors (another thread may still be using the file table).
[[noreturn]] void TerminateProcessNow(int status);

// Parks the calling thread until another thread has ended the process.
[[noreturn]] void WaitForProcessEnd();

// Error number of one of the six handled signals; 0 for any other.
int32_t SignalErrorNumber(int signal_number);

// Marks the process as ending; true when this caller is the first.
bool ClaimProcessEnd();
bool ProcessEnding();

// Exit processing with this message in place of the stored one (the abort
// report): claims the end first, so a message never lands in another
// thread's exit.
[[noreturn]] void EndProcessWithMessage(int status, const char* message, size_t size);

// Hook runners; each does nothing when its hook is not registered.
void RunConsoleRestoreHook();
void RunHangupHook();
void RunCloseAllFilesHook();
// True when a registered stop hook took the stop request.
bool RunStopRequestHook();
// How long exit processing writes out the queued console output.
enum class ConsoleDrain {
  kWhileItFlows,   // a normal end: for as long as standard output takes it
  kWithinDeadline, // an end that the system allows a few seconds: 2 s at most
  kPrompt,         // a signal ends the process: briefly
};
void RunConsoleDrainHook(ConsoleDrain kind);

// Parks a thread that reached exit processing after another one (it never
// returns); the count is for tests that must know the thread is parked.
// The end it asked for (and so what it allows the console) says how much
// it hurries the end under way; without one, as a signal does.
[[noreturn]] void ParkUntilProcessEnd();
[[noreturn]] void ParkUntilProcessEnd(ConsoleDrain asked);
int ParkedThreadCount();
