// The pending-key queue, the Alt+keypad number entry, the event pump and
// the console control events, through the fake console.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "files/file_table.h"
#include "tests/fakes/fake_console_output.h"
#include "tests/keys/key_fixture.h"

namespace {

using Keys = std::vector<std::string>;

constexpr uint32_t kLAlt = LEFT_ALT_PRESSED;

// Alt held alone while keypad digits are typed, then Alt let go.
void TypeAltNumber(FakeConsoleInput& console, const std::vector<int>& digits) {
  console.PushKey(KeyPress(56, 18, 0, kLAlt));
  for (int d : digits) {
    const uint16_t vk = static_cast<uint16_t>(96 + d);
    console.PushKey(KeyPress(82, vk, 0, kLAlt));
    console.PushKey(KeyRelease(82, vk, 0, kLAlt));
  }
}

TEST_F(KeyTest, NoKeyGivesTheEmptyText) { EXPECT_EQ(PollKey(), ""); }

TEST_F(KeyTest, AltKeypadNumberEntry) {
  struct Case {
    std::vector<int> digits;
    Keys expected;
  };
  const Case cases[] = {
      {{6, 5}, {"A"}},
      {{3, 2, 1}, {"A"}},  // 321 modulo 256
      {{2, 5, 6}, {Plain(0)}},  // 256 adds the character 0
      {{0}, {}},
      {{0, 6, 5}, {"A"}},
  };
  for (const Case& c : cases) {
    ResetKeyState();
    TypeAltNumber(console, c.digits);
    console.PushKey(KeyRelease(56, 18, 0, 0));
    console.PushKey(KeyRelease(56, 18, 0, 0));  // a second release adds nothing more
    EXPECT_EQ(DrainKeys(), c.expected) << c.digits.size() << " digits";
  }
}

TEST_F(KeyTest, AltNumberDroppedByATranslatedKey) {
  TypeAltNumber(console, {6, 5});
  console.PushKey(KeyPress(59, 112, 0, kLAlt));  // Alt+F1
  console.PushKey(KeyRelease(56, 18, 0, 0));
  EXPECT_EQ(DrainKeys(), Keys{Extended(104)});
}

TEST_F(KeyTest, AltNumberSurvivesOtherKeysWithAltAlone) {
  TypeAltNumber(console, {6});
  console.PushKey(KeyPress(72, 38, 0, kLAlt));  // keypad 8 with Num Lock off: no key with Alt
  // Keypad 5 at its own scan code has an Alt code: that key is added, and
  // being a keypad digit it still counts for the number.
  console.PushKey(KeyPress(76, 101, 0, kLAlt));
  console.PushKey(KeyRelease(56, 18, 0, 0));
  EXPECT_EQ(DrainKeys(), (Keys{Extended(76), "A"}));
}

TEST_F(KeyTest, ResetDropsANumberUnderWay) {
  TypeAltNumber(console, {6, 5});
  EXPECT_EQ(PollKey(), "");
  ResetKeyState();
  console.PushKey(KeyRelease(56, 18, 0, 0));
  EXPECT_EQ(PollKey(), "");
}

TEST_F(KeyTest, PumpFiltersEvents) {
  console.PushKey(KeyPress(30, 'A', 'a', 0, 0));  // repeat 0: ignored
  console.PushKey(KeyPress(30, 'A', 'b', 0, 3));  // repeat 3: one key
  console.PushOther();                             // mouse, focus...: dropped
  console.PushKey(KeyRelease(30, 'A', 'c'));       // releases give no key
  console.PushKey(KeyPress(42, 16, 0, SHIFT_PRESSED));
  console.PushChar('d');
  EXPECT_EQ(DrainKeys(), (Keys{"b", "d"}));
  EXPECT_TRUE(console.events.empty());
}

TEST_F(KeyTest, FirstPumpPreparesAndInstallsTheHandlerOnce) {
  EXPECT_EQ(console.prepared, 0);
  EXPECT_EQ(console.handler_installs, 0);
  PollKey();
  PollKey();
  PumpConsoleInput();
  EXPECT_EQ(console.prepared, 1);
  EXPECT_EQ(console.handler_installs, 1);

  FakeConsoleInput other;  // installing another console starts over
  PollKey();
  EXPECT_EQ(other.prepared, 1);
  EXPECT_EQ(other.handler_installs, 1);
}

// The console's first use may be an output: a Ctrl+C typed during start-up
// must already find processed input on. The handler still waits for the
// first pump.
TEST_F(KeyTest, FirstOutputBeforeAnyPollPreparesOnce) {
  FakeConsoleOutput output;
  EXPECT_EQ(FilePrint(0, "Program Name: Zendrel", true), 0);
  EXPECT_EQ(console.prepared, 1);
  EXPECT_EQ(console.handler_installs, 0);
  FilePrint(0, "more", false);
  PollKey();
  EXPECT_EQ(console.prepared, 1);
  EXPECT_EQ(console.handler_installs, 1);
  EXPECT_EQ(output.text, "Program Name: Zendrel\r\nmore");
}

TEST_F(KeyTest, PollTakesOldestAndPumpsAgain) {
  console.PushChar('x');
  console.PushChar('y');
  EXPECT_EQ(PollKey(), "x");
  // The second pump of that poll has already drained the console.
  EXPECT_TRUE(console.events.empty());
  console.PushChar('z');
  EXPECT_EQ(DrainKeys(), (Keys{"y", "z"}));
}

TEST_F(KeyTest, FullQueueKeepsTheLast511) {
  for (int i = 0; i < 600; ++i) AddPendingKey(i % 256);
  Keys keys = DrainKeys();
  ASSERT_EQ(keys.size(), 511u);
  for (size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(static_cast<unsigned char>(keys[i][0]), (89 + i) % 256) << i;
  }
}

TEST_F(KeyTest, FullQueueThroughTheConsole) {
  for (int i = 0; i < 600; ++i) console.PushChar(static_cast<unsigned char>('a' + i % 26));
  // One pump translates all 600 before the take: the first 89 are lost.
  Keys keys = DrainKeys();
  ASSERT_EQ(keys.size(), 511u);
  EXPECT_EQ(keys.front(), Plain('a' + 89 % 26));
  EXPECT_EQ(keys.back(), Plain('a' + 599 % 26));
}

TEST_F(KeyTest, ControlEvents) {
  struct Case {
    uint32_t type;
    bool handled;
  };
  const Case cases[] = {{CTRL_C_EVENT_TYPE, false},     {CTRL_BREAK_EVENT_TYPE, false},
                        {CTRL_CLOSE_EVENT_TYPE, true},  {CTRL_LOGOFF_EVENT_TYPE, true},
                        {CTRL_SHUTDOWN_EVENT_TYPE, true}, {3, false}, {4, false}};
  for (const Case& c : cases) {
    ResetKeyState();
    EXPECT_EQ(OnConsoleControl(c.type), c.handled) << c.type;
    EXPECT_EQ(DrainKeys(), c.handled ? Keys{"\xffk"} : Keys{}) << c.type;
  }
}

// A producer thread adds while the main thread takes: nothing is lost while
// the queue has room, and every key comes out once and in order.
TEST_F(KeyTest, ConcurrentAdditionsAreNeitherLostNorTorn) {
  constexpr int kKeys = 200000;
  std::atomic<int> taken_count{0};
  std::thread producer([&] {
    for (int i = 0; i < kKeys; ++i) {
      // Stay below the capacity so no key is dropped on purpose.
      while (i - taken_count.load() > 400) std::this_thread::yield();
      AddPendingKey((i % 65536) * 256 + 255);
    }
  });
  int expected = 0;
  bool in_order = true;
  while (expected < kKeys) {
    const int32_t code = TakePendingKey();
    if (code == -1) continue;
    if (code != (expected % 65536) * 256 + 255) in_order = false;
    ++expected;
    taken_count.store(expected);
  }
  producer.join();
  EXPECT_TRUE(in_order);
  EXPECT_EQ(TakePendingKey(), -1);
}

// Two producers overflowing the queue while the main thread takes: keys are
// dropped, but never more than 511 wait, none comes out twice, and each
// producer's keys come out in the order it added them.
TEST_F(KeyTest, ConcurrentOverflowKeepsTheQueueConsistent) {
  constexpr int kPerProducer = 100000;
  auto produce = [](int base) {
    for (int i = 0; i < kPerProducer; ++i) AddPendingKey((base + i) * 256 + 255);
  };
  std::atomic<int> running{2};
  std::thread a([&] { produce(0); --running; });
  std::thread b([&] { produce(kPerProducer); --running; });
  std::vector<char> seen(2 * kPerProducer, 0);
  int last[2] = {-1, -1};
  int last_taken = -1;
  bool consistent = true;
  auto record = [&](int32_t code) {
    const int n = code >> 8;
    if ((code & 0xFF) != 255 || n < 0 || n >= 2 * kPerProducer || seen[n]) {
      consistent = false;
      return;
    }
    seen[n] = 1;
    last_taken = n;
    const int producer = n / kPerProducer;
    if (n <= last[producer]) consistent = false;
    last[producer] = n;
  };
  while (running.load() > 0) {
    const int32_t code = TakePendingKey();
    if (code != -1) record(code);
  }
  a.join();
  b.join();
  int left = 0;
  for (int32_t code = TakePendingKey(); code != -1; code = TakePendingKey()) {
    record(code);
    ++left;
  }
  EXPECT_TRUE(consistent);
  EXPECT_LE(left, 511);
  // Nothing is added after the last addition, so the key added last is
  // never dropped, and keys come out in the order they were added: the
  // last key taken is the final key of one producer.
  EXPECT_TRUE(last_taken == kPerProducer - 1 || last_taken == 2 * kPerProducer - 1) << last_taken;
}

}  // namespace
