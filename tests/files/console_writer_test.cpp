// The console queue: order and bytes kept while standard output keeps up,
// the oldest lines dropped and counted past the bound while it takes
// nothing, and a drain that ends whether or not output flows.

#include "files/console_writer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "tests/fakes/fake_console_output.h"

namespace {

std::string Numbered(unsigned n) { return "line " + std::to_string(n) + "\r\n"; }

TEST(ConsoleWriterTest, AReaderThatKeepsUpGetsExactlyTheBytesInOrder) {
  FakeConsoleOutput sink(FakeConsoleOutput::kSinkOnly);
  ConsoleWriter writer(&sink, kConsoleQueueBound);
  std::string expected;
  // Lines of many lengths, partial lines and more than one chunk in all.
  for (unsigned n = 0; n < 3000; ++n) {
    const std::string text = n % 7 == 0 ? "Asc code: " + std::to_string(n) : Numbered(n) + std::string(n % 50, 'x');
    if (n % 3 == 0) {
      ASSERT_TRUE(writer.WriteLine(text.data(), text.size()));  // a console line
      expected += text + "\r\n";
    } else {
      ASSERT_TRUE(writer.Write(text.data(), text.size()));
      expected += text;
    }
  }
  EXPECT_TRUE(writer.Drain(5000, 5000));
  EXPECT_TRUE(sink.Text() == expected);
  EXPECT_EQ(writer.DroppedLines(), 0u);
}

TEST(ConsoleWriterTest, AWriteLargerThanTheBoundIsKeptWhole) {
  FakeConsoleOutput sink(FakeConsoleOutput::kSinkOnly);
  ConsoleWriter writer(&sink, 64);
  const std::string big(1000, 'b');
  ASSERT_TRUE(writer.Write(big.data(), big.size()));
  EXPECT_TRUE(writer.Drain(5000, 5000));
  EXPECT_TRUE(sink.Text() == big);
  EXPECT_EQ(writer.DroppedLines(), 0u);
}

// Standard output stalls with one line in the writer's hands: the writes go
// on returning at once, the oldest waiting lines give way, and once output
// flows the report of the dropped ones stands where they were.
TEST(ConsoleWriterTest, PastTheBoundTheOldestLinesAreDroppedAndCounted) {
  FakeConsoleOutput sink(FakeConsoleOutput::kSinkOnly);
  ConsoleWriter writer(&sink, 100);
  sink.Hold();
  const std::string first = "first\r\n";
  ASSERT_TRUE(writer.Write(first.data(), first.size()));
  sink.WaitForWritesStarted(1);
  std::string kept;
  for (unsigned n = 0; n < 100; ++n) {
    const std::string line = "l" + std::to_string(100 + n) + "....\r\n";  // 10 bytes
    ASSERT_EQ(line.size(), 10u);
    ASSERT_TRUE(writer.Write(line.data(), line.size()));
    if (n >= 91) kept += line;  // 9 lines fit beside the 7 bytes in flight
  }
  EXPECT_EQ(writer.DroppedLines(), 91u);
  sink.Release();
  EXPECT_TRUE(writer.Drain(5000, 5000));
  EXPECT_EQ(sink.Text(), first + "*** Console output stalled: 91 lines not shown ***\r\n" + kept);
}

// Days of a stalled console: however many lines are dropped, the queue's
// memory stays within a small multiple of its bound.
TEST(ConsoleWriterTest, ALongStallKeepsTheQueueWithinItsBound) {
  FakeConsoleOutput sink(FakeConsoleOutput::kSinkOnly);
  const size_t bound = 4096;
  ConsoleWriter writer(&sink, bound);
  sink.Hold();
  ASSERT_TRUE(writer.Write("first\r\n", 7));
  sink.WaitForWritesStarted(1);
  const std::string line = "reading 00042 21.5 ............\r\n";
  for (unsigned n = 0; n < 20000; ++n) ASSERT_TRUE(writer.Write(line.data(), line.size()));
  EXPECT_GT(writer.DroppedLines(), 19000u);
  EXPECT_LE(writer.HeldBytes(), 4 * bound);
  sink.Release();
  EXPECT_TRUE(writer.Drain(5000, 5000));
}

TEST(ConsoleWriterTest, ALineCutOffByTheStallIsEndedBeforeTheReport) {
  FakeConsoleOutput sink(FakeConsoleOutput::kSinkOnly);
  ConsoleWriter writer(&sink, 20);
  sink.Hold();
  const std::string head = "Asc code: 113";
  ASSERT_TRUE(writer.Write(head.data(), head.size()));
  sink.WaitForWritesStarted(1);
  for (const std::string text : {"  =  q\r\n", "Asc code: 27\r\n"}) ASSERT_TRUE(writer.Write(text.data(), text.size()));
  sink.Release();
  EXPECT_TRUE(writer.Drain(5000, 5000));
  EXPECT_EQ(sink.Text(), head + "\r\n*** Console output stalled: 1 line not shown ***\r\nAsc code: 27\r\n");
}

TEST(ConsoleWriterTest, DrainGivesUpOnOutputThatTakesNothing) {
  FakeConsoleOutput sink(FakeConsoleOutput::kSinkOnly);
  ConsoleWriter writer(&sink, kConsoleQueueBound);
  EXPECT_TRUE(writer.Drain(0, 0));  // nothing written yet
  sink.Hold();
  ASSERT_TRUE(writer.Write("a\r\n", 3));
  sink.WaitForWritesStarted(1);
  EXPECT_FALSE(writer.Drain(10, 10000));  // nothing taken for 10 ms
  EXPECT_FALSE(writer.Drain(10000, 10));  // 10 ms in all
  sink.Release();
  EXPECT_TRUE(writer.Drain(5000, 5000));
  EXPECT_EQ(sink.Text(), "a\r\n");
}

// A signal while a normal end writes out a slow console: the drain, which
// would otherwise go on as long as output trickles, stops at once.
TEST(ConsoleWriterTest, AHurriedDrainStopsWhileOutputStillFlows) {
  FakeConsoleOutput sink(FakeConsoleOutput::kSinkOnly);
  ConsoleWriter writer(&sink, kConsoleQueueBound);
  sink.Hold();
  ASSERT_TRUE(writer.Write("a\r\n", 3));
  sink.WaitForWritesStarted(1);
  static std::atomic<bool> hurried{false};
  hurried = false;
  std::thread signal([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    hurried = true;
  });
  const auto start = std::chrono::steady_clock::now();
  // The signal allows the console 20 ms from the moment it came.
  EXPECT_FALSE(writer.Drain(60000, 60000, [] { return hurried.load() ? 20u : 0u; }));
  const auto waited = std::chrono::steady_clock::now() - start;
  signal.join();
  EXPECT_LT(waited, std::chrono::seconds(10));  // not the minute it was allowed
  sink.Release();
  EXPECT_TRUE(writer.Drain(5000, 5000));
}

// A closing console hurries a normal end whose slow console still holds a
// backlog: the backlog gives way to the end's own lines, which come last,
// after a line that counts what was not shown.
TEST(ConsoleWriterTest, AHurriedDrainWritesTheEndsOwnLinesAfterTheBacklogIsDropped) {
  FakeConsoleOutput sink(FakeConsoleOutput::kSinkOnly);
  ConsoleWriter writer(&sink, kConsoleQueueBound);
  sink.Hold();
  ASSERT_TRUE(writer.Write("first\r\n", 7));
  sink.WaitForWritesStarted(1);
  for (unsigned n = 0; n < 100; ++n) {
    const std::string line = Numbered(n);
    ASSERT_TRUE(writer.Write(line.data(), line.size()));
  }
  writer.MarkEndLines();
  ASSERT_TRUE(writer.WriteLine("***Error*** closing file COM port", 33));
  ASSERT_TRUE(writer.WriteLine("Normal exit, EOT recieved in data stream", 40));
  // The console takes bytes again only once the backlog was dropped.
  std::thread console([&] {
    while (writer.DroppedLines() == 0) std::this_thread::yield();
    sink.Release();
  });
  EXPECT_TRUE(writer.Drain(60000, 60000, [] { return 2000u; }));
  console.join();
  EXPECT_EQ(sink.Text(),
            "first\r\n*** Console output stalled: 100 lines not shown ***\r\n"
            "***Error*** closing file COM port\r\nNormal exit, EOT recieved in data stream\r\n");
  EXPECT_EQ(writer.DroppedLines(), 100u);
}

// The end of the process: a write that standard output does not take is
// broken off, what waits is dropped, and nothing reaches the sink after it,
// even once output would flow again; whatever the end writes next is last.
TEST(ConsoleWriterTest, SilenceBreaksOffTheWriteUnderWayAndEndsTheOutput) {
  FakeConsoleOutput sink(FakeConsoleOutput::kSinkOnly);
  ConsoleWriter writer(&sink, kConsoleQueueBound);
  sink.Hold();
  ASSERT_TRUE(writer.Write("first\r\n", 7));
  sink.WaitForWritesStarted(1);
  for (unsigned n = 0; n < 100; ++n) {
    const std::string line = Numbered(n);
    ASSERT_TRUE(writer.Write(line.data(), line.size()));
  }
  EXPECT_TRUE(writer.Silence(5000));
  EXPECT_FALSE(writer.Write("late\r\n", 6));
  sink.Release();
  EXPECT_FALSE(writer.Drain(50, 50));  // time for a write that must not come
  EXPECT_EQ(sink.Text(), "");
  EXPECT_EQ(sink.writes, 0u);
}

TEST(ConsoleWriterTest, AFailedOutputIsReportedToLaterWrites) {
  FakeConsoleOutput sink(FakeConsoleOutput::kSinkOnly);
  sink.fail = true;
  ConsoleWriter writer(&sink, kConsoleQueueBound);
  EXPECT_TRUE(writer.Write("a\r\n", 3));  // queued before the failure shows
  EXPECT_FALSE(writer.Drain(5000, 5000));
  EXPECT_FALSE(writer.Write("b\r\n", 3));
  EXPECT_EQ(sink.Text(), "a\r\n");
}

}  // namespace
