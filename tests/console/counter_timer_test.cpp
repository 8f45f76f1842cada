// The seconds timer's choice between the counter and the tick count.

#include <gtest/gtest.h>

#include "console/counter_timer.h"

namespace {

class ScriptedSource : public TimerSource {
 public:
  bool CounterFrequency(int64_t* counts_per_second) override {
    *counts_per_second = frequency;
    return has_counter;
  }
  bool CounterValue(int64_t* count) override {
    *count = counter;
    return counter_reads;
  }
  uint32_t TickCount() override { return ticks; }

  bool has_counter = true;
  int64_t frequency = 10000000;  // 100 ns counts
  bool counter_reads = true;
  int64_t counter = 0;
  uint32_t ticks = 0;
};

TEST(CounterTimerTest, TheCounterWhenItCanBeRead) {
  ScriptedSource source;
  source.counter = 50000000;
  CounterTimer timer(&source);
  EXPECT_DOUBLE_EQ(timer.Seconds(), 5.0);
  source.counter += 10000000;
  source.ticks = 99999;  // not looked at
  EXPECT_DOUBLE_EQ(timer.Seconds(), 6.0);
}

TEST(CounterTimerTest, TheTickCountWithoutAUsableCounter) {
  struct Case {
    const char* what;
    bool has_counter;
    int64_t frequency;
    bool counter_reads;
  } cases[] = {
      {"no frequency", false, 10000000, true},
      {"a frequency of 0", true, 0, true},
      {"a counter that never reads", true, 10000000, false},
  };
  for (const Case& c : cases) {
    ScriptedSource source;
    source.has_counter = c.has_counter;
    source.frequency = c.frequency;
    source.counter_reads = c.counter_reads;
    source.ticks = 1500;
    CounterTimer timer(&source);
    EXPECT_DOUBLE_EQ(timer.Seconds(), 1.5) << c.what;
    // The choice is kept: a counter that works again is not taken up.
    source.counter_reads = true;
    source.has_counter = true;
    source.ticks = 2500;
    EXPECT_DOUBLE_EQ(timer.Seconds(), 2.5) << c.what;
  }
}

TEST(CounterTimerTest, ACounterThatFailsLaterHandsOverWithoutAJump) {
  ScriptedSource source;
  source.counter = 7200LL * 10000000;  // two hours since the counter's origin
  source.ticks = 1000;                 // one second since the tick count's
  CounterTimer timer(&source);
  EXPECT_DOUBLE_EQ(timer.Seconds(), 7200.0);
  source.counter_reads = false;
  source.ticks = 1250;
  EXPECT_DOUBLE_EQ(timer.Seconds(), 7200.0);  // the last reading, carried on
  source.ticks = 2250;
  EXPECT_DOUBLE_EQ(timer.Seconds(), 7201.0);
  source.counter_reads = true;  // for good: the tick count stays
  source.ticks = 3250;
  EXPECT_DOUBLE_EQ(timer.Seconds(), 7202.0);
}

TEST(CounterTimerTest, ADifferenceAcrossTheTickWrapIsNegative) {
  ScriptedSource source;
  source.has_counter = false;
  source.ticks = 0xFFFFFFFFu - 499;
  CounterTimer timer(&source);
  const double before = timer.Seconds();
  source.ticks = 500;
  EXPECT_LT(timer.Seconds() - before, 0.0);
}

}  // namespace
