#pragma once
// Every key that a terminal sends, with the key text it must end up as; and
// the fake console with the POSIX key source's US layout lookup, so that
// decoded events go through the real translation.

#include <string>

#include "console/terminal_decoder.h"
#include "tests/keys/key_fixture.h"

class UsLayoutConsole : public FakeConsoleInput {
 public:
  uint16_t KeyCharLookup(uint16_t vk) override { return UsLayoutKeyChar(vk); }
};

struct SequenceCase {
  const char* bytes;
  std::string key;
};

inline std::string X(int n) { return Extended(n); }

// Every key that a terminal sends, with the key text it must end up as.
inline const SequenceCase kSequences[] = {
    {"a", "a"},
    {"A", "A"},
    {"~", "~"},
    {"?", "?"},
    {"\x7f", Plain(8)},
    {"\x08", Plain(8)},
    {"\t", Plain(9)},
    {"\r", Plain(13)},
    {"\n", Plain(10)},
    {"\x01", Plain(1)},
    {"\x1a", Plain(26)},
    {"\x1c", Plain(28)},
    {"\xc8", "\xc8"},
    {"\xff", "\xff"},
    {"\x1b", Plain(27)},
    {"\x1b" "a", X(30)},
    {"\x1b" "A", X(30)},
    {"\x1b" "1", X(120)},
    {"\x1b" "\x7f", X(224)},
    {"\x1b" "\r", X(28)},
    {"\x1bOP", X(59)},
    {"\x1bOQ", X(60)},
    {"\x1bOR", X(61)},
    {"\x1bOS", X(62)},
    {"\x1b[11~", X(59)},
    {"\x1b[15~", X(63)},
    {"\x1b[17~", X(64)},
    {"\x1b[21~", X(68)},
    {"\x1b[23~", X(133)},
    {"\x1b[24~", X(134)},
    {"\x1b[1;2P", X(84)},
    {"\x1b[1;5P", X(94)},
    {"\x1b[1;3P", X(104)},
    {"\x1bO2P", X(84)},
    {"\x1b[24;2~", X(136)},
    {"\x1b[24;5~", X(138)},
    {"\x1b[24;3~", X(140)},
    {"\x1b[[A", X(59)},
    {"\x1b[[E", X(63)},
    {"\x1b[A", X(72)},
    {"\x1bOA", X(72)},
    {"\x1b[B", X(80)},
    {"\x1b[C", X(77)},
    {"\x1b[D", X(75)},
    {"\x1b[H", X(71)},
    {"\x1b[F", X(79)},
    {"\x1b[1~", X(71)},
    {"\x1b[2~", X(82)},
    {"\x1b[3~", X(83)},
    {"\x1b[4~", X(79)},
    {"\x1b[5~", X(73)},
    {"\x1b[6~", X(81)},
    {"\x1b[1;2A", X(72)},
    {"\x1b[1;5A", X(141)},
    {"\x1b[1;3A", X(152)},
    {"\x1b[1;7A", X(152)},  // Ctrl+Alt: Alt first
    {"\x1b[3;5~", X(147)},
    {"\x1b[5;3~", X(153)},
    {"\x1b\x1b[A", X(152)},
    {"\x1b[Z", X(15)},
    {"\x1bOM", Plain(13)},
    // The keypad in application mode.
    {"\x1bOp", "0"},
    {"\x1bOq", "1"},
    {"\x1bOx", "8"},
    {"\x1bOy", "9"},
    {"\x1bOj", "*"},
    {"\x1bOk", "+"},
    {"\x1bOl", ","},
    {"\x1bOm", "-"},
    {"\x1bOn", "."},
    {"\x1bOo", "/"},
    {"\x1bOX", "="},
};
