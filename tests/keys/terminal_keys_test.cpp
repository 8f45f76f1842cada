// The terminal key source's policy through a fake terminal and the fake
// clock: the escape delay, the look throttle and the foreground rule.

#include "console/terminal_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/keys.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/fake_terminal.h"
#include "tests/keys/key_fixture.h"
#include "tests/keys/terminal_sequences.h"

namespace {

class TerminalKeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock.Install();
    ResetKeyState();
  }

  // Key texts of every key ready now, through the real translation.
  std::vector<std::string> Keys() {
    std::vector<std::string> out;
    KeyEvent e;
    while (keys.ReadEvent(&e)) {
      if (!e.KeyDown) continue;
      out.push_back(KeyText(TranslateKeyEvent(e.Char, e.ScanCode, e.VirtualKey, e.ControlState)));
    }
    return out;
  }

  // The user types bytes; the key source looks a little later.
  std::vector<std::string> TypeAndLook(const std::string& bytes, double later_ms = 2) {
    terminal.waiting += bytes;
    clock.AdvanceMilliseconds(later_ms);
    return Keys();
  }

  // The first look switches key mode on and settles what waited before.
  void FirstLook() {
    ASSERT_TRUE(TypeAndLook("").empty());
    ASSERT_EQ(terminal.key_mode_entries, 1);
  }

  FakeClock clock;
  UsLayoutConsole console;
  FakeTerminal terminal;
  TerminalKeys keys{&terminal};
};

using Texts = std::vector<std::string>;

TEST_F(TerminalKeysTest, LoneEscapeIsTheEscapeKeyOnceTheDelayHasPassed) {
  FirstLook();
  EXPECT_TRUE(TypeAndLook("\x1b").empty());
  clock.AdvanceMilliseconds(TerminalKeys::kEscapeDelaySeconds * 1000 - 5);
  EXPECT_TRUE(Keys().empty());
  clock.AdvanceMilliseconds(5);
  EXPECT_EQ(Keys(), Texts{Plain(27)});
  EXPECT_TRUE(Keys().empty());
}

TEST_F(TerminalKeysTest, ArrowSplitAfterTheEscapeOverASlowLinkIsOneKey) {
  FirstLook();
  EXPECT_TRUE(TypeAndLook("\x1b").empty());
  EXPECT_EQ(TypeAndLook("[A", 50), Texts{Extended(72)});
  // Escape itself never came.
  clock.AdvanceMilliseconds(500);
  EXPECT_TRUE(Keys().empty());
}

// The rest of the sequence came within the delay but the key source looks
// only at the deadline (the receiver polls once per pass of its 25 ms loop):
// what waits in the terminal is read before the ESC is decided.
TEST_F(TerminalKeysTest, RestThatWaitsAtTheDeadlineIsReadBeforeTheEscapeIsDecided) {
  for (const double arrived_ms : {1.0, 80.0, 99.0}) {
    FirstLook();
    EXPECT_TRUE(TypeAndLook("\x1b", 0).empty());
    clock.AdvanceMilliseconds(arrived_ms);
    terminal.waiting += "[A";
    clock.AdvanceMilliseconds(TerminalKeys::kEscapeDelaySeconds * 1000 - arrived_ms);
    EXPECT_EQ(Keys(), Texts{Extended(72)}) << arrived_ms;
    clock.AdvanceMilliseconds(500);
    EXPECT_TRUE(Keys().empty()) << arrived_ms;
  }
}

// The process was stopped (SIGSTOP, then SIGCONT) or not run for a while
// just after it read an ESC: by the time it looks again, the delay ran out
// long ago, and what waits now may have been typed after the continue. The
// held ESC is the Escape key on its own, and what waits gives keys of its
// own (another ESC after a delay of its own), unless it goes on as an escape
// sequence: the rest of a key split over a slow link is still that key.
TEST_F(TerminalKeysTest, EscapeHeldAcrossAStopIsNotJoinedToKeysTypedAfterIt) {
  const struct {
    const char* typed_after;
    Texts keys_at_once;
    Texts keys_after_delay;
  } cases[] = {
      {"\x1b", {Plain(27)}, {Plain(27)}},
      {"?", {Plain(27), "?"}, {}},
      {"x\x1b", {Plain(27), "x"}, {Plain(27)}},
      {"[A", {Extended(72)}, {}},
      {"OP", {Extended(59)}, {}},
  };
  for (const auto& c : cases) {
    const std::string name = testing::PrintToString(std::string(c.typed_after));
    FirstLook();
    EXPECT_TRUE(TypeAndLook("\x1b").empty()) << name;  // read, and held
    clock.AdvanceSeconds(2);  // stopped
    EXPECT_EQ(TypeAndLook(c.typed_after, 0.5), c.keys_at_once) << name;
    clock.AdvanceMilliseconds(TerminalKeys::kEscapeDelaySeconds * 1000);
    EXPECT_EQ(Keys(), c.keys_after_delay) << name;
  }
}

// A look that is a little late, as on a loaded machine, still reads the rest
// of a sequence before it decides the ESC.
TEST_F(TerminalKeysTest, RestReadByALookSlightlyPastTheDeadlineIsStillOneKey) {
  FirstLook();
  EXPECT_TRUE(TypeAndLook("\x1b").empty());
  clock.AdvanceMilliseconds(80);
  terminal.waiting += "[A";
  clock.AdvanceMilliseconds(TerminalKeys::kEscapeDelaySeconds * 1000 - 80 +
                            TerminalKeys::kLateLookSeconds * 1000 - 1);
  EXPECT_EQ(Keys(), Texts{Extended(72)});
}

// Every known key, split at every byte (the ESC included), with the second
// part arriving within the delay, is the key it encodes, and only that.
TEST_F(TerminalKeysTest, SequenceSplitAtAnyByteIsItsKey) {
  FirstLook();
  for (const SequenceCase& c : kSequences) {
    const std::string bytes(c.bytes);
    for (size_t cut = 1; cut < bytes.size(); ++cut) {
      const std::string name = testing::PrintToString(bytes) + " cut at " + std::to_string(cut);
      Texts got = TypeAndLook(bytes.substr(0, cut));
      const Texts rest = TypeAndLook(bytes.substr(cut), 60);
      got.insert(got.end(), rest.begin(), rest.end());
      clock.AdvanceMilliseconds(200);
      const Texts late = Keys();
      got.insert(got.end(), late.begin(), late.end());
      EXPECT_EQ(got, Texts{c.key}) << name;
    }
  }
}

TEST_F(TerminalKeysTest, BytesThatWaitedBeforeKeyModeAreSettledAtOnce) {
  terminal.waiting = "x\x1b";
  EXPECT_EQ(Keys(), (Texts{"x", Plain(27)}));
}

TEST_F(TerminalKeysTest, LooksAtMostOnceAMillisecond) {
  FirstLook();
  const int reads = terminal.reads;
  terminal.waiting = "a";
  clock.AdvanceMilliseconds(0.5);
  EXPECT_TRUE(Keys().empty());
  EXPECT_EQ(terminal.reads, reads);
  clock.AdvanceMilliseconds(0.6);
  EXPECT_EQ(Keys(), Texts{"a"});
  EXPECT_EQ(terminal.reads, reads + 1);
}

// In the background nothing of the terminal is touched; back in the
// foreground key mode comes on again at the next look, since the shell put
// its own mode back meanwhile.
TEST_F(TerminalKeysTest, BackgroundReadsNothingAndForegroundStartsKeyModeAgain) {
  terminal.foreground = false;
  terminal.waiting = "q";
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(TypeAndLook("").empty());
  EXPECT_EQ(terminal.key_mode_entries, 0);
  EXPECT_EQ(terminal.reads, 0);

  terminal.foreground = true;
  EXPECT_EQ(TypeAndLook(""), Texts{"q"});
  EXPECT_EQ(TypeAndLook("w"), Texts{"w"});
  EXPECT_EQ(terminal.key_mode_entries, 1);

  terminal.foreground = false;
  const int reads = terminal.reads;
  EXPECT_TRUE(TypeAndLook("e").empty());
  EXPECT_EQ(terminal.reads, reads);
  terminal.foreground = true;
  EXPECT_EQ(TypeAndLook(""), Texts{"e"});
  EXPECT_EQ(terminal.key_mode_entries, 2);
}

TEST_F(TerminalKeysTest, RefusedKeyModeReadsNothingAndIsTriedAgain) {
  terminal.accepts_key_mode = false;
  terminal.waiting = "a";
  EXPECT_TRUE(TypeAndLook("").empty());
  EXPECT_TRUE(TypeAndLook("").empty());
  EXPECT_EQ(terminal.reads, 0);
  EXPECT_EQ(terminal.key_mode_entries, 2);
  terminal.accepts_key_mode = true;
  EXPECT_EQ(TypeAndLook(""), Texts{"a"});
}

TEST_F(TerminalKeysTest, FailingReadsGiveNoKeysAndAHeldEscapeStillSettles) {
  FirstLook();
  EXPECT_TRUE(TypeAndLook("\x1b").empty());
  terminal.fails = true;  // hung up
  EXPECT_TRUE(TypeAndLook("", 10).empty());
  EXPECT_EQ(TypeAndLook("", 100), Texts{Plain(27)});
}

}  // namespace
