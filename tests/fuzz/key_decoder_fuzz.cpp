// Terminal bytes through the decoder, the translation and the queue: no crash,
// every decode step makes progress within the bytes, and every key text is
// empty, one character, or 255 followed by a key number. The same bytes then
// go through the terminal key source in reads and pauses that the input
// chooses (the escape delay, the look throttle, the foreground rule), and
// every event it gives is a press or a release with a repeat count of 1.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "console/clock.h"
#include "console/console_input.h"
#include "console/keys.h"
#include "console/terminal_decoder.h"
#include "console/terminal_keys.h"

namespace {

class NoConsole : public ConsoleInput {
 public:
  void Prepare() override {}
  bool PeekEvent() override { return false; }
  bool ReadEvent(InputRecord*) override { return false; }
  uint16_t KeyCharLookup(uint16_t vk) override { return UsLayoutKeyChar(vk); }
  void InstallControlHandler() override {}
};

class ScriptedClock : public Clock {
 public:
  bool LocalTime(std::tm*) override { return false; }
  double MonotonicSeconds() override { return now; }
  void Sleep(unsigned milliseconds) override { now += milliseconds / 1000.0; }
  double now = 0;
};

// Hands out the script's bytes in the chunks that the script names.
class ScriptedTerminal : public TerminalDevice {
 public:
  bool InForeground() override { return foreground; }
  bool EnterKeyMode() override { return true; }
  long Read(unsigned char* buffer, size_t size) override {
    size_t n = chunk < size ? chunk : size;
    if (n > left) n = left;
    for (size_t i = 0; i < n; ++i) buffer[i] = bytes[i];
    bytes += n;
    left -= n;
    chunk = 0;
    return static_cast<long>(n);
  }
  bool foreground = true;
  const uint8_t* bytes = nullptr;
  size_t left = 0;
  size_t chunk = 0;
};

// Control bytes of the script: each pair gives a chunk size (low bits), a
// pause (in milliseconds) and whether the process is in the foreground.
void RunKeySource(const uint8_t* data, size_t size) {
  static ScriptedClock clock;
  SetClock(&clock);
  const size_t control = size / 4;
  ScriptedTerminal terminal;
  terminal.bytes = data + control;
  terminal.left = size - control;
  TerminalKeys keys(&terminal);
  for (size_t i = 0; i + 1 < control || terminal.left > 0; i += 2) {
    const uint8_t a = i < control ? data[i] : 200;
    const uint8_t b = i + 1 < control ? data[i + 1] : 2;
    terminal.chunk = a % 16;
    terminal.foreground = (a & 0x80) != 0 || i >= control;
    clock.now += b * 0.001;
    KeyEvent e;
    while (keys.ReadEvent(&e)) {
      if (e.RepeatCount != 1) std::abort();
      ProcessKeyEvent(e);
    }
    if (i > 4 * size + 64) break;  // every byte handed out long before
  }
  clock.now += 1;
  KeyEvent e;
  while (keys.ReadEvent(&e)) ProcessKeyEvent(e);
  SetClock(nullptr);
}

void CheckKeyText(const std::string& text) {
  if (text.size() > 2) std::abort();
  if (text.size() == 2 && static_cast<unsigned char>(text[0]) != 255) std::abort();
}

void Drain() {
  for (std::string text = PollKey(); !text.empty(); text = PollKey()) CheckKeyText(text);
}

}  // namespace

Clock* SystemClock() {
  static ScriptedClock clock;
  return &clock;
}

ConsoleInput* SystemConsoleInput() {
  static NoConsole console;
  return &console;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ResetKeyState();
  size_t at = 0;
  while (at < size) {
    DecodedInput d = DecodeTerminalInput(data + at, size - at, false);
    // All bytes are there: a prefix left waiting is settled as the key
    // source settles it when no more bytes come.
    if (d.Outcome == DecodeOutcome::Incomplete) d = DecodeTerminalInput(data + at, size - at, true);
    if (d.Outcome == DecodeOutcome::Incomplete || d.Used == 0 || d.Used > size - at) std::abort();
    if (d.Outcome == DecodeOutcome::Key) {
      ProcessKeyEvent(d.Press);
      KeyEvent release = d.Press;
      release.KeyDown = false;
      ProcessKeyEvent(release);
    }
    at += d.Used;
  }
  Drain();
  ResetKeyState();
  RunKeySource(data, size);
  Drain();
  return 0;
}
