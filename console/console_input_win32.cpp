// The Windows console as the key source, and the console's and the
// session's end.
//
// Closing the console window, logging off and shutting down end the process
// through exit processing, from the thread that Windows sends the event on
// (it allows about five seconds before it ends the process itself): the
// close key is queued first, then the hang-up hook runs and exit processing
// closes the files, writes out the console for at most two seconds, and the
// process ends with 129, the status of a POSIX hang-up. The receiver's own
// closing steps do not run (no closing line in the log).
//
// The handler and the session window are installed when the run-time
// services start, before the INI file is read, and stay until the process
// ends: a close during start-up (a wait for DSR, say) ends through exit
// processing too, and a close during a normal end, which may be writing out
// a slow console, hurries that end instead of letting the system's default
// action end the process with a status and a console of its own.
//
// A log-off is sent to every process that watches for one, whoever logs
// off, a service's too. It ends the program only on the interactive window
// station, where the log-off is the program's own session's; a program in
// a service's window station carries on.
//
// A console program that loads USER32 (MapVirtualKeyA is there) is no longer
// sent the log-off and shut-down control events; Windows sends the session's
// end to top-level windows instead. A hidden window on a thread of its own
// takes it there.

// Our key-event constants carry the same names as the macros of <windows.h>;
// declared first, they keep their own definitions and the macros agree.
#include "console/console_input.h"
#include "console/exit_status.h"
#include "console/keys.h"
#include "console/runtime.h"
#include "console/runtime_platform.h"
#include "console/session_end.h"

#include <windows.h>

namespace {

// Set once at the first use of the console; read by the restore hook, also
// from a fault, so plain flags and handles.
HANDLE g_input = nullptr;
DWORD g_saved_mode = 0;
volatile LONG g_mode_changed = 0;
volatile LONG g_handler_installed = 0;

// A service's program runs on a window station of its own, which is not
// visible; when the station cannot be asked, the log-off is taken as ours,
// as it always was.
bool OnInteractiveWindowStation() {
  HWINSTA station = GetProcessWindowStation();
  USEROBJECTFLAGS flags = {};
  if (station == nullptr ||
      !GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof flags, nullptr)) {
    return true;
  }
  return (flags.dwFlags & WSF_VISIBLE) != 0;
}

SessionEndResponse ResponseTo(DWORD type) {
  // Asked only for a log-off: a close or a shut-down ends the program anyway.
  const bool own_session = type != CTRL_LOGOFF_EVENT || OnInteractiveWindowStation();
  return RespondToSessionEnd(type, own_session);
}

// After the close key has been queued: the hang-up hook, exit processing.
// During an end already under way it only hurries that end (exit processing
// parks this thread and the ending thread stops waiting for the console).
[[noreturn]] void EndWithTheConsole() {
  if (!ExitProcessingStarted()) RunHangupHook();
  EndProcessWithinDeadline(kExitHangup);
}

BOOL WINAPI ControlHandler(DWORD type) {
  // Ctrl+C goes on to the C runtime's handler (SIGINT), Ctrl+Break to the
  // system's default action. Another user's log-off is taken and ignored:
  // passed on, the system's default action would end the process.
  switch (ResponseTo(type)) {
    case SessionEndResponse::kPassOn:
      return FALSE;
    case SessionEndResponse::kCarryOn:
      return TRUE;
    case SessionEndResponse::kEndProgram:
      break;
  }
  OnConsoleControl(type);  // the close key
  EndWithTheConsole();
}

// Exit processing, also from a fault: single system calls only. The control
// handler stays: a close from here on must hurry the end, not end it.
void RestoreConsole() {
  if (g_mode_changed) SetConsoleMode(g_input, g_saved_mode);
}

LRESULT CALLBACK SessionWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_QUERYENDSESSION:
      return TRUE;  // never holds the session up
    case WM_ENDSESSION:
      // FALSE: the end was called off. Windows may end the process as soon
      // as this message has been answered, so exit processing runs here.
      if (wparam != FALSE) {
        const DWORD type = (lparam & ENDSESSION_LOGOFF) != 0 ? CTRL_LOGOFF_EVENT : CTRL_SHUTDOWN_EVENT;
        if (ResponseTo(type) != SessionEndResponse::kEndProgram) return 0;
        OnConsoleControl(type);
        EndWithTheConsole();
      }
      return 0;
    default:
      return DefWindowProcA(window, message, wparam, lparam);
  }
}

// How long the start waits for the session window: long enough for a
// desktop that is still starting, short enough that a program without one
// (no window can be made) starts at once anyway.
constexpr DWORD kSessionWatchStartMs = 2000;

// ready: an event set once the window exists or cannot be made.
DWORD WINAPI SessionWatchMain(void* ready) {
  WNDCLASSA window_class = {};
  window_class.lpfnWndProc = SessionWindowProc;
  window_class.hInstance = GetModuleHandleA(nullptr);
  window_class.lpszClassName = "ZendrelSessionWatch";
  HWND window = nullptr;
  if (RegisterClassA(&window_class) != 0) {
    // Top-level (a message-only window is not told of the session's end),
    // never shown, kept off the task bar.
    window = CreateWindowExA(WS_EX_TOOLWINDOW, window_class.lpszClassName, "", WS_OVERLAPPED, 0, 0,
                             0, 0, nullptr, nullptr, window_class.hInstance, nullptr);
  }
  SetEvent(static_cast<HANDLE>(ready));
  if (window == nullptr) return 1;
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) DispatchMessageA(&message);
  return 0;
}

// Without a window (no window station, as in a service, or no desktop under
// Wine) a shut-down ends the process as a kill would; every record has been
// flushed by then.
//
// The start waits until the window exists: a session's end from then on
// reaches it, and a program that ends at once (a help switch, a missing INI
// file) never ends while the thread is half-started, which Wine reports on
// standard error as a failed call of its server.
void StartSessionWatch() {
  // Never closed: the thread may still set it after the wait gave up.
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (ready == nullptr) return;
  HANDLE thread = CreateThread(nullptr, 0, SessionWatchMain, ready, 0, nullptr);
  if (thread == nullptr) return;
  WaitForSingleObject(ready, kSessionWatchStartMs);
  CloseHandle(thread);
}

class Win32ConsoleInput : public ConsoleInput {
 public:
  // Also run by the first console output, before any key poll: it only
  // takes the handle and switches the mode.
  void Prepare() override {
    input_ = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    // Standard input that is not a console (a file, /dev/null) never reports
    // an event, so polls stay empty instead of reading the redirected data.
    if (input_ == nullptr || input_ == INVALID_HANDLE_VALUE || !GetConsoleMode(input_, &mode)) {
      console_ = false;
      return;
    }
    console_ = true;
    const DWORD wanted = mode | ENABLE_PROCESSED_INPUT;
    // A mode that cannot be set leaves Ctrl+C a key (3) instead of the
    // interrupt; nothing else changes, and nothing is put back at the end.
    if (wanted == mode || !SetConsoleMode(input_, wanted)) return;
    g_input = input_;
    g_saved_mode = mode;
    g_mode_changed = 1;
  }

  bool PeekEvent() override {
    if (!console_) return false;
    INPUT_RECORD record;
    DWORD count = 0;
    return PeekConsoleInputA(input_, &record, 1, &count) && count > 0;
  }

  bool ReadEvent(InputRecord* out) override {
    if (!console_) return false;
    INPUT_RECORD record;
    DWORD count = 0;
    if (!ReadConsoleInputA(input_, &record, 1, &count) || count == 0) return false;
    *out = InputRecord();
    if (record.EventType != KEY_EVENT) return true;
    const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
    out->IsKey = true;
    out->Key.KeyDown = key.bKeyDown != FALSE;
    out->Key.RepeatCount = key.wRepeatCount;
    out->Key.VirtualKey = key.wVirtualKeyCode;
    out->Key.ScanCode = key.wVirtualScanCode;
    out->Key.Char = static_cast<uint8_t>(key.uChar.AsciiChar);
    out->Key.ControlState = key.dwControlKeyState;
    return true;
  }

  uint16_t KeyCharLookup(uint16_t virtual_key) override {
    return static_cast<uint16_t>(MapVirtualKeyA(virtual_key, MAPVK_VK_TO_CHAR) & 0xFFFF);
  }

  // Run by the start of the run-time services and again by the first key
  // poll: only the first call installs. Without the handler a closed
  // console ends the process at once, as before; the session watch is
  // independent of it.
  void InstallControlHandler() override {
    if (InterlockedExchange(&g_handler_installed, 1) != 0) return;
    SetConsoleCtrlHandler(ControlHandler, TRUE);
    StartSessionWatch();
  }

 private:
  HANDLE input_ = nullptr;
  bool console_ = false;
};

}  // namespace

ConsoleInput* SystemConsoleInput() {
  static Win32ConsoleInput* input = new Win32ConsoleInput;
  return input;
}

void RegisterConsoleRestore() { SetConsoleRestoreHook(RestoreConsole); }
