// The terminal as the key source. Standard input is switched to non-canonical
// mode without echo at the first use and put back on every way out; its bytes
// are decoded into the same key event records that the Windows console gives.

#include <signal.h>
#include <termios.h>
#include <cstdint>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <deque>

#include "console/console_input.h"
#include "console/keys.h"
#include "console/runtime.h"
#include "console/terminal_decoder.h"

namespace {

struct termios g_saved_mode;
volatile sig_atomic_t g_mode_saved = 0;

// Async-signal-safe: it also runs from the fault-signal handlers.
void RestoreTerminal() {
  if (g_mode_saved) tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_mode);
}

// The terminal went away: the same key as a closing Windows console.
void OnHangup() { OnConsoleControl(CTRL_CLOSE_EVENT_TYPE); }

class PosixConsoleInput : public ConsoleInput {
 public:
  void Prepare() override {
    struct termios mode;
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &mode) != 0) return;
    g_saved_mode = mode;
    g_mode_saved = 1;
    SetConsoleRestoreHook(RestoreTerminal);
    // A return from main skips exit processing; the terminal still goes back.
    std::atexit(RestoreTerminal);

    // Ctrl+C stays the interrupt. Everything else that the line discipline
    // would take for itself reaches us as a key, as in a Windows console:
    // Enter as 13 (no CR-to-LF), Ctrl+S and Ctrl+Q (no flow control), Ctrl+V
    // and Ctrl+O, and Ctrl+\ and Ctrl+Z, whose signals would stop or kill the
    // program without putting the terminal back.
    mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
    mode.c_lflag |= ISIG;
    mode.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON);
    mode.c_cc[VQUIT] = _POSIX_VDISABLE;
    mode.c_cc[VSUSP] = _POSIX_VDISABLE;
    mode.c_cc[VMIN] = 0;
    mode.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &mode) != 0) return;
    terminal_ = true;
  }

  // At most one non-blocking read, and only when no decoded event waits.
  bool PeekEvent() override {
    if (!terminal_) return false;
    if (!events_.empty()) return true;
    if (size_ != 0) {
      Decode(false);
      if (!events_.empty()) return true;
    }
    // The receiver polls once per received byte; looking at the terminal at
    // most once a millisecond keeps a data burst from costing a read per
    // byte, and a key is then seen at most a millisecond later.
    const int64_t now = MonotonicMicroseconds();
    if (now - last_read_us_ < 1000) return false;
    last_read_us_ = now;
    const ssize_t got = read(STDIN_FILENO, bytes_ + size_, sizeof bytes_ - size_);
    if (got > 0) size_ += static_cast<size_t>(got);
    // Nothing new behind a half sequence: it will not be finished any more.
    Decode(got <= 0);
    return !events_.empty();
  }

  bool ReadEvent(InputRecord* record) override {
    if (!PeekEvent()) return false;
    record->IsKey = true;
    record->Key = events_.front();
    events_.pop_front();
    return true;
  }

  uint16_t KeyCharLookup(uint16_t virtual_key) override { return UsLayoutKeyChar(virtual_key); }

  void InstallControlHandler() override { SetHangupHook(OnHangup); }

 private:
  void Decode(bool no_more_bytes) {
    size_t start = 0;
    while (start < size_) {
      const DecodedInput d = DecodeTerminalInput(bytes_ + start, size_ - start, no_more_bytes);
      if (d.Outcome == DecodeOutcome::Incomplete || d.Used == 0) break;
      if (d.Outcome == DecodeOutcome::Key) {
        KeyEvent release = d.Press;
        release.KeyDown = false;
        events_.push_back(d.Press);
        events_.push_back(release);
      }
      start += d.Used;
    }
    std::memmove(bytes_, bytes_ + start, size_ - start);
    size_ -= start;
  }

  static int64_t MonotonicMicroseconds() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
  }

  bool terminal_ = false;
  int64_t last_read_us_ = INT64_MIN / 2;
  unsigned char bytes_[256];
  size_t size_ = 0;
  std::deque<KeyEvent> events_;
};

}  // namespace

ConsoleInput* SystemConsoleInput() {
  static PosixConsoleInput* input = new PosixConsoleInput;
  return input;
}
