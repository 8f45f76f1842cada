#pragma once
// Start and end of a program: signal handling and exit processing.

#include <string>

// Selects the user's character-type locale, installs the handlers for SIGABRT,
// SIGFPE, SIGILL, SIGSEGV, SIGTERM and SIGINT (and on Windows the unhandled-
// exception filter). On POSIX it first opens /dev/null on a closed 0, 1 or 2,
// takes SIGHUP and every other process-ending signal as well (those ignored
// at start stay ignored), and ignores SIGPIPE and SIGXFSZ. Called once by
// each program's entry after it registered its module name, before anything
// is opened.
void StartRuntimeServices();

// Exit processing: removes the console control handler (and restores the
// terminal), closes every open file, writes the stored exit message to the
// standard error stream and ends the process with status. Safe to reach from
// two threads at once: the first caller ends the process, the other waits.
[[noreturn]] void EndProcess(int status);

// EndProcess for an end that the system allows only a few seconds before it
// ends the process with a status of its own (the Windows console's close,
// a log-off, a shut-down): the console drain stops after 2 s in all, even
// while standard output still takes bytes.
[[noreturn]] void EndProcessWithinDeadline(int status);

// The exit message that exit processing writes to standard error.
void SetExitMessage(const std::string& message);

// True from the moment exit processing has begun, on whichever thread. The
// main thread then prints nothing more and cuts its line waits short, so the
// process ends promptly. Never blocks; thread-safe.
bool ExitProcessingStarted();

// True once a second end arrived while exit processing runs (a signal, or a
// closing console, while a normal end writes out the console): the steps
// still to run then keep their waits within what that end allows. Never
// blocks; thread-safe.
bool ExitHurried();
// What the hurrying end allows the console from the moment it arrived, in
// milliseconds: 50 for a signal or a second normal end, 2000 for a closing
// console, a log-off or a shut-down; 0 while no end hurries. The console
// drain then writes the end's own lines (the exit report) first and gives
// up within that time, so a signal still ends the process within a tenth
// of a second. Never blocks; thread-safe.
unsigned HurriedEndLimitMs();

// Called by the console drain hook when a console write under way could
// not be broken off and standard error may be the same stream: the exit
// message is then dropped, so that nothing of the console can come after
// it or through it. Thread-safe.
void KeepStandardErrorQuiet();

// Hooks registered by the layers above this one, so that console/ needs
// nothing of files/ or of the key source. Each may be registered once; a
// later registration replaces the earlier one.
//
// Closes every open file; run by exit processing (files/ registers it).
void SetCloseAllFilesHook(void (*hook)());
// Writes out the console output still queued, waiting at most while
// standard output takes something every stall_ms and at most total_ms in
// all, then stops the console output for good, so that nothing reaches it
// after what exit processing writes next; run by exit processing after the
// files are closed (files/ registers it). A normal end waits as long as output flows; an abort report waits
// briefly, so Ctrl+C ends the process within a tenth of a second.
void SetConsoleDrainHook(void (*hook)(unsigned stall_ms, unsigned total_ms));
// Removes the console control handler and puts the terminal back as it was.
// Must be async-signal-safe: it also runs from fault-signal handlers.
void SetConsoleRestoreHook(void (*hook)());
// Run when the terminal hangs up (SIGHUP on POSIX; on Windows the console's
// close, log-off or shut-down event, or the end of the session), before the
// process ends through exit processing with status 129.
void SetHangupHook(void (*hook)());

// Asked to stop (SIGINT or SIGTERM on POSIX): a program that ends in order by
// itself (a server) registers a hook that starts its own end and returns
// true; the signal then ends nothing. It runs on the signal thread, so it may
// take locks; it must return promptly. Returning false (or no hook) gives
// the usual end through the abort report, so a second Ctrl+C while the
// orderly end hangs still ends the process.
void SetStopRequestHook(bool (*hook)());

// Writes bytes to the standard error stream (used for the exit message), as
// far as it takes them within a moment: one that nobody reads never holds
// up the end of the process.
void WriteStandardError(const char* data, size_t size);
