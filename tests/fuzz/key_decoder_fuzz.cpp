// Terminal bytes through the decoder, the translation and the queue: no crash,
// every decode step makes progress within the bytes, and every key text is
// empty, one character, or 255 followed by a key number.
// fuzz-sources: console/terminal_decoder.cpp console/keys.cpp console/key_tables.cpp console/console_input.cpp

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "console/console_input.h"
#include "console/keys.h"
#include "console/terminal_decoder.h"

namespace {

class NoConsole : public ConsoleInput {
 public:
  void Prepare() override {}
  bool PeekEvent() override { return false; }
  bool ReadEvent(InputRecord*) override { return false; }
  uint16_t KeyCharLookup(uint16_t vk) override { return UsLayoutKeyChar(vk); }
  void InstallControlHandler() override {}
};

void CheckKeyText(const std::string& text) {
  if (text.size() > 2) std::abort();
  if (text.size() == 2 && static_cast<unsigned char>(text[0]) != 255) std::abort();
}

void Drain() {
  for (std::string text = PollKey(); !text.empty(); text = PollKey()) CheckKeyText(text);
}

}  // namespace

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
  return 0;
}
