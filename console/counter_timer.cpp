// The choice between counter and tick count, and the hand-over between them.

#include "console/counter_timer.h"

double CounterTimer::TickSeconds() {
  return static_cast<double>(source_->TickCount()) * 0.001 + tick_offset_;
}

double CounterTimer::Seconds() {
  MutexLock lock(&mutex_);
  if (mode_ == Mode::Unchosen) {
    int64_t frequency = 0;
    if (source_->CounterFrequency(&frequency) && frequency > 0) {
      factor_ = 1.0 / static_cast<double>(frequency);
      mode_ = Mode::Counter;
    } else {
      mode_ = Mode::Ticks;
    }
  }
  if (mode_ == Mode::Counter) {
    int64_t count = 0;
    if (source_->CounterValue(&count)) {
      last_ = static_cast<double>(count) * factor_;
      have_last_ = true;
      return last_;
    }
    mode_ = Mode::Ticks;
    // Carried on from the counter's last reading; with none (the very first
    // one failed) the tick count takes over as it is.
    if (have_last_) {
      tick_offset_ = last_ - static_cast<double>(source_->TickCount()) * 0.001;
      return last_;
    }
  }
  return TickSeconds();
}
