// The pure terminal decoder: known sequences, truncations, unknown junk.

#include "console/terminal_decoder.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/keys/key_fixture.h"
#include "tests/keys/terminal_sequences.h"

namespace {

// Decodes byte strings directly, with no terminal or clock: whether more bytes may still come is
// passed in as a flag.
class DecoderTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetKeyState(); }

  // With no_more false, a prefix that could still grow comes back as Incomplete; with true it must
  // be settled now.
  DecodedInput Decode(const std::string& bytes, bool no_more = false) {
    return DecodeTerminalInput(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                               no_more);
  }

  // The key text that the first key of these bytes gives, and the bytes used.
  std::string KeyOf(const std::string& bytes, size_t* used = nullptr, bool no_more = false) {
    const DecodedInput d = Decode(bytes, no_more);
    if (used != nullptr) *used = d.Used;
    if (d.Outcome != DecodeOutcome::Key) return "<none>";
    return KeyText(TranslateKeyEvent(d.Press.Char, d.Press.ScanCode, d.Press.VirtualKey,
                                     d.Press.ControlState));
  }

  UsLayoutConsole console;
};


TEST_F(DecoderTest, KnownSequencesGiveTheirKeys) {
  for (const SequenceCase& c : kSequences) {
    const std::string bytes(c.bytes);
    size_t used = 0;
    // Only a lone ESC needs to know that nothing follows.
    EXPECT_EQ(KeyOf(bytes, &used, bytes == "\x1b"), c.key) << testing::PrintToString(bytes);
    EXPECT_EQ(used, bytes.size()) << testing::PrintToString(bytes);
  }
}

TEST_F(DecoderTest, TruncatedSequencesAreIncomplete) {
  for (const SequenceCase& c : kSequences) {
    const std::string bytes(c.bytes);
    // Without an ESC in front or a second byte there is no shorter escape prefix to try. For the
    // rest, n starts at 1, so the lone ESC is tried too.
    if (bytes.size() < 2 || bytes[0] != '\x1b') continue;
    for (size_t n = 1; n < bytes.size(); ++n) {
      EXPECT_EQ(Decode(bytes.substr(0, n)).Outcome, DecodeOutcome::Incomplete)
          << testing::PrintToString(bytes.substr(0, n));
    }
  }
}

TEST_F(DecoderTest, KeysFollowEachOther) {
  // The bytes are used in steps of 1, 3, 1, 3, 1 and 1. no_more is true at every step, though just
  // the final ESC needs it: complete sequences must still be taken whole.
  const std::string input = "a\x1b[Ab\x1bOPc\x1b";
  std::vector<std::string> keys;
  size_t at = 0;
  while (at < input.size()) {
    size_t used = 0;
    keys.push_back(KeyOf(input.substr(at), &used, true));
    // A step that used nothing would repeat forever, so the test stops there.
    ASSERT_GT(used, 0u);
    at += used;
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"a", X(72), "b", X(59), "c", Plain(27)}));
}

TEST_F(DecoderTest, UnknownSequencesAreSwallowedWhole) {
  const char* unknown[] = {"\x1b[99~", "\x1b[1;2;3A", "\x1b[?25h", "\x1b[200~", "\x1b[ q",
                           "\x1b[2A", "\x1b[X", "\x1bOz", "\x1b[[Z", "\x1b[~"};
  for (const char* u : unknown) {
    const std::string bytes(u);
    // The added 'x' shows that skipping ends with the sequence and leaves the next key alone.
    const DecodedInput d = Decode(bytes + "x");
    EXPECT_EQ(d.Outcome, DecodeOutcome::Skipped) << testing::PrintToString(bytes);
    EXPECT_EQ(d.Used, bytes.size()) << testing::PrintToString(bytes);
  }
}

TEST_F(DecoderTest, StalledPrefixesAreSettled) {
  size_t used = 0;
  // With nothing more to come, ESC and one more byte are read as Alt with that key, even where the
  // pair could open a longer sequence.
  EXPECT_EQ(KeyOf("\x1b[", &used, true), X(26));  // Alt+[
  EXPECT_EQ(used, 2u);
  EXPECT_EQ(KeyOf("\x1bO", &used, true), X(24));  // Alt+O
  EXPECT_EQ(KeyOf("\x1b\x1b", &used, true), X(1));  // Alt+Escape
  // Once a parameter or a second '[' has followed, no Alt key is left to fall back on, so the
  // whole prefix is dropped.
  EXPECT_EQ(Decode("\x1b[1;", true).Outcome, DecodeOutcome::Skipped);
  EXPECT_EQ(Decode("\x1b[1;", true).Used, 4u);
  EXPECT_EQ(Decode("\x1b[[", true).Outcome, DecodeOutcome::Skipped);
}

TEST_F(DecoderTest, SequenceBrokenByAControlByteKeepsThatByte) {
  // Only ESC, '[' and '1' are used. The second ESC stays, so the next decode can start at a
  // complete Up sequence.
  const DecodedInput d = Decode("\x1b[1\x1b[A");
  EXPECT_EQ(d.Outcome, DecodeOutcome::Skipped);
  EXPECT_EQ(d.Used, 3u);
}

TEST_F(DecoderTest, OverlongSequenceIsDropped) {
  // No final byte ever comes and no_more is false, so only a length limit can keep these 42 bytes
  // from being Incomplete.
  const std::string junk = "\x1b[" + std::string(40, '1');
  const DecodedInput d = Decode(junk);
  EXPECT_EQ(d.Outcome, DecodeOutcome::Skipped);
  EXPECT_EQ(d.Used, junk.size());
}

TEST_F(DecoderTest, EveryPrintableCharacterGivesItself) {
  for (int c = 32; c < 127; ++c) {
    const std::string bytes(1, static_cast<char>(c));
    const DecodedInput d = Decode(bytes);
    ASSERT_EQ(d.Outcome, DecodeOutcome::Key) << c;
    EXPECT_NE(d.Press.VirtualKey, 0) << c;
    // 57 is the scan code of the space bar, the highest one a printable character may use here.
    EXPECT_LE(d.Press.ScanCode, 57) << c;
    EXPECT_EQ(KeyOf(bytes), bytes) << c;
  }
}

// Letters come back as capitals, other keys as their unshifted character, and keys without a
// character as 0.
TEST(UsLayoutTest, KeyCharacters) {
  EXPECT_EQ(UsLayoutKeyChar('A'), 'A');
  EXPECT_EQ(UsLayoutKeyChar('7'), '7');
  EXPECT_EQ(UsLayoutKeyChar(0xC0), '`');
  EXPECT_EQ(UsLayoutKeyChar(0xBF), '/');
  EXPECT_EQ(UsLayoutKeyChar(0x20), ' ');
  EXPECT_EQ(UsLayoutKeyChar(8), 8);
  EXPECT_EQ(UsLayoutKeyChar(112), 0);  // F1
  EXPECT_EQ(UsLayoutKeyChar(38), 0);   // Up
}

}  // namespace
