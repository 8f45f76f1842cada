// The terminal as the key source. Standard input is switched to non-canonical
// mode without echo while the process is in the terminal's foreground, and put
// back on every way out; its bytes are decoded into the same key event records
// that the Windows console gives (the policy is in terminal_keys.cpp).
//
// Job control: a process in the background that changes the terminal's mode
// is stopped by SIGTTOU, one that reads it by SIGTTIN. So the mode is changed
// and keys are read only after tcgetpgrp says we are in the foreground, our
// own mode changes run with SIGTTOU blocked (a move to the background between
// the test and the call then cannot stop us), and the run-time services keep
// SIGTTIN blocked, so a read in that same moment fails instead.

#include <errno.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>

#include "console/console_input.h"
#include "console/keys.h"
#include "console/runtime.h"
#include "console/terminal_decoder.h"
#include "console/terminal_keys.h"

namespace {

// The mode found when key mode first came on, and the process group, for
// the restore; both set before g_mode_saved. An atomic int: lock-free, so
// the restore may read it in a signal handler, and ordered, so the thread
// that ends the process sees the mode that another thread saved.
struct termios g_saved_mode;
std::atomic<int> g_mode_saved{0};
static_assert(std::atomic<int>::is_always_lock_free, "read in signal handlers");
volatile pid_t g_process_group = 0;

// Async-signal-safe: tcgetpgrp is an ioctl, getpgrp a system call.
bool InForegroundOfStandardInput() {
  const pid_t group = tcgetpgrp(STDIN_FILENO);
  // Not our controlling terminal: no job control, and no stop, applies.
  if (group == -1) return errno == ENOTTY;
  return group == g_process_group;
}

// tcsetattr with SIGTTOU blocked in this thread: from the background it
// would stop the process instead. Async-signal-safe.
bool SetModeWithoutStop(const struct termios& mode) {
  sigset_t ttou;
  sigset_t before;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  pthread_sigmask(SIG_BLOCK, &ttou, &before);
  const bool done = tcsetattr(STDIN_FILENO, TCSANOW, &mode) == 0;
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return done;
}

// Async-signal-safe: it also runs from the fault-signal handlers. In the
// background the terminal belongs to the foreground job (an editor, the
// shell), and the shell has put its own mode back: leave it alone.
void RestoreTerminal() {
  const int saved_errno = errno;
  if (g_mode_saved && InForegroundOfStandardInput()) SetModeWithoutStop(g_saved_mode);
  errno = saved_errno;
}

// The terminal went away: the same key as a closing Windows console.
void OnHangup() { OnConsoleControl(CTRL_CLOSE_EVENT_TYPE); }

class StandardInputTerminal : public TerminalDevice {
 public:
  bool InForeground() override { return InForegroundOfStandardInput(); }

  bool EnterKeyMode() override {
    // Exit processing puts the terminal back first thing and never again:
    // once it has begun, key mode must not come on behind it.
    if (ExitProcessingStarted()) return false;
    if (!g_mode_saved) {
      struct termios found;
      if (tcgetattr(STDIN_FILENO, &found) != 0) return false;
      g_saved_mode = found;
      g_mode_saved = 1;
    }
    // Always made from the mode found first: the shell may have put back a
    // mode of its own, or ours, while the job was in the background.
    struct termios mode = g_saved_mode;
    // Ctrl+C stays the interrupt. Everything else that the line discipline
    // would take for itself reaches us as a key, as in a Windows console:
    // Enter as 13 (no CR-to-LF), Ctrl+S and Ctrl+Q (no flow control), Ctrl+V
    // and Ctrl+O, and Ctrl+\ and Ctrl+Z, whose signals would stop or kill the
    // program.
    mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
    mode.c_lflag |= ISIG;
    mode.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON);
    mode.c_cc[VQUIT] = _POSIX_VDISABLE;
    mode.c_cc[VSUSP] = _POSIX_VDISABLE;
    mode.c_cc[VMIN] = 0;
    mode.c_cc[VTIME] = 0;
    const bool done = SetModeWithoutStop(mode);
    // An end that began after the check above may have restored the
    // terminal before our change: then it is ours to put back.
    if (ExitProcessingStarted()) RestoreTerminal();
    return done;
  }

  long Read(unsigned char* buffer, size_t size) override {
    const ssize_t got = read(STDIN_FILENO, buffer, size);
    return got < 0 ? -1 : static_cast<long>(got);
  }
};

class PosixConsoleInput : public ConsoleInput {
 public:
  // Takes the terminal, but changes nothing yet: key mode comes on at the
  // first look at the terminal in the foreground, so that a program that
  // only prints (a help text into a pager, a failing start-up) leaves the
  // terminal alone, and one started in the background touches nothing.
  void Prepare() override {
    struct termios mode;
    terminal_ = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &mode) == 0;
    g_process_group = getpgrp();
  }

  bool PeekEvent() override { return terminal_ && keys_.PeekEvent(); }

  bool ReadEvent(InputRecord* record) override {
    if (!terminal_ || !keys_.ReadEvent(&record->Key)) return false;
    record->IsKey = true;
    return true;
  }

  uint16_t KeyCharLookup(uint16_t virtual_key) override { return UsLayoutKeyChar(virtual_key); }

  void InstallControlHandler() override { SetHangupHook(OnHangup); }

 private:
  bool terminal_ = false;
  StandardInputTerminal device_;
  TerminalKeys keys_{&device_};
};

}  // namespace

ConsoleInput* SystemConsoleInput() {
  static PosixConsoleInput* input = new PosixConsoleInput;
  return input;
}

void RegisterConsoleRestore() {
  static const bool registered = [] {
    SetConsoleRestoreHook(RestoreTerminal);
    // A return from main skips exit processing; the terminal still goes back.
    std::atexit(RestoreTerminal);
    return true;
  }();
  (void)registered;
}
