#pragma once
// The seconds timer over a high-resolution counter, or over the millisecond
// tick count where there is no counter (Windows: the performance counter and
// GetTickCount). Logic only: the source is an interface, so that the choice
// and the fall-back are tested without the system.

#include <cstdint>

#include "console/mutex.h"

class TimerSource {
 public:
  virtual ~TimerSource() = default;
  // Counts per second of the counter; false when there is no counter.
  virtual bool CounterFrequency(int64_t* counts_per_second) = 0;
  // The counter's value; false when it could not be read.
  virtual bool CounterValue(int64_t* count) = 0;
  // Milliseconds from an arbitrary origin; wraps to 0 after 2^32.
  virtual uint32_t TickCount() = 0;
};

// Chooses at the first reading: the counter when its frequency and a first
// value can be read, else the tick count. A counter that fails later hands
// over to the tick count for good, carried on from the counter's last
// reading, so that no difference across the change jumps by the distance
// between the two origins. Thread-safe; never blocks beyond its own lock.
class CounterTimer {
 public:
  explicit CounterTimer(TimerSource* source) : source_(source) {}
  // Seconds from an arbitrary origin; only differences mean something. A
  // difference across a wrap of the tick count is negative.
  double Seconds();

 private:
  enum class Mode { Unchosen, Counter, Ticks };
  double TickSeconds() REQUIRES(mutex_);

  TimerSource* source_;
  Mutex mutex_;
  Mode mode_ GUARDED_BY(mutex_) = Mode::Unchosen;
  double factor_ GUARDED_BY(mutex_) = 0.0;       // 1 / frequency
  double last_ GUARDED_BY(mutex_) = 0.0;         // the counter's last reading, in seconds
  bool have_last_ GUARDED_BY(mutex_) = false;
  double tick_offset_ GUARDED_BY(mutex_) = 0.0;  // added to the tick count after a hand-over
};
