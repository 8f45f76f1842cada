// Looks at the terminal, holds back unfinished escape sequences for the
// escape delay, and queues each decoded key as a press and a release.

#include "console/terminal_keys.h"

#include <cstring>

#include "console/clock.h"
#include "console/terminal_decoder.h"

bool TerminalKeys::PeekEvent() {
  if (!events_.empty()) return true;
  const double now = SecondsTimer();
  if (size_ != 0) {
    // The delay of an unfinished sequence has passed: its rest may already
    // wait in the terminal, having come while nobody polled (the receiver
    // looks once per pass of its loop). Read it before deciding, so that a
    // sequence all of whose bytes have arrived is always one key.
    if (now - last_byte_ >= kEscapeDelaySeconds) {
      const bool late = now - last_byte_ >= kEscapeDelaySeconds + kLateLookSeconds;
      const size_t held = size_;
      last_look_ = now;
      const bool fresh = ReadWaiting(now);
      if (late && !ContinuesHeldBytes(held)) DecodeFirst(held, true);
      Decode(now, fresh);
    }
    Decode(now, false);
    if (!events_.empty()) return true;
  }
  if (now - last_look_ < kLookIntervalSeconds) return false;
  last_look_ = now;
  Look(now);
  return !events_.empty();
}

bool TerminalKeys::ReadEvent(KeyEvent* event) {
  if (!PeekEvent()) return false;
  *event = events_.front();
  events_.pop_front();
  return true;
}

void TerminalKeys::Look(double now) {
  // Bytes that waited when key mode came on were typed before: all of them
  // are there, nothing of theirs is still on the way.
  Decode(now, ReadWaiting(now));
}

bool TerminalKeys::ReadWaiting(double now) {
  // In the background a mode change or a read would stop the process (or
  // fail): the terminal is the foreground job's until we are brought back.
  if (!device_->InForeground()) {
    key_mode_ = false;
    return false;
  }
  bool fresh = false;
  if (!key_mode_) {
    if (!device_->EnterKeyMode()) return false;
    key_mode_ = true;
    fresh = true;
  }
  if (size_ == sizeof bytes_) Decode(now, true);  // junk that fills the buffer
  const long got = device_->Read(bytes_ + size_, sizeof bytes_ - size_);
  if (got > 0) {
    size_ += static_cast<size_t>(got);
    last_byte_ = now;
  }
  return fresh;
}

bool TerminalKeys::ContinuesHeldBytes(size_t held) const {
  if (held == 0 || held >= size_) return true;  // nothing held, or nothing new
  // Already inside a sequence (ESC [, ESC O 1 ...): only its rest can follow.
  if (held > 1 || bytes_[0] != 27) return true;
  return bytes_[1] == '[' || bytes_[1] == 'O';
}

void TerminalKeys::Decode(double now, bool settle) {
  DecodeFirst(size_, settle || now - last_byte_ >= kEscapeDelaySeconds);
}

void TerminalKeys::DecodeFirst(size_t count, bool no_more_bytes) {
  size_t start = 0;
  while (start < count) {
    const DecodedInput d = DecodeTerminalInput(bytes_ + start, count - start, no_more_bytes);
    if (d.Outcome == DecodeOutcome::Incomplete || d.Used == 0) break;
    if (d.Outcome == DecodeOutcome::Key) {
      KeyEvent release = d.Press;
      release.KeyDown = false;
      events_.push_back(d.Press);
      events_.push_back(release);
    }
    start += d.Used;
  }
  std::memmove(bytes_, bytes_ + start, size_ - start);
  size_ -= start;
}
