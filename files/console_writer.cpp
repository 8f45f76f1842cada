// The console queue and its writing thread.

#include "files/console_writer.h"

#include <chrono>
#include <cstring>
#include <utility>

namespace {

// The most the writer hands to the sink at once. Small enough that a stalled
// sink holds back little beyond the bound and that Drain sees progress on a
// slow terminal; large enough to be one system call for a whole burst.
constexpr size_t kChunk = 16384;

// While lines stream in, the writer gathers them for this long, or until
// this much waits, before its next write: a burst then costs one system call
// (and one wake-up of the reader) per few kilobytes instead of one per line.
// A line on its own goes out at once.
constexpr std::chrono::milliseconds kBurstGather{1};
constexpr size_t kBurstBytes = 4096;

// Capacity kept after a burst: a long line's memory is given back.
constexpr size_t kKeptCapacity = 4 * kChunk;

std::string StallReport(uint64_t lines, bool mid_line) {
  std::string text = mid_line ? "\r\n" : "";
  text += "*** Console output stalled: " + std::to_string(lines) +
          (lines == 1 ? " line" : " lines") + " not shown ***\r\n";
  return text;
}

void GiveBackMemory(std::string* text) {
  if (text->capacity() > kKeptCapacity) std::string().swap(*text);
}

}  // namespace

ConsoleWriter::ConsoleWriter(ConsoleOutput* sink, size_t bound) : sink_(sink), bound_(bound) {}

ConsoleWriter::~ConsoleWriter() {
  {
    MutexLock lock(&mutex_);
    stopping_ = true;
    rest_ = Rest::kAwake;
  }
  bytes_queued_.Signal();
  if (thread_.joinable()) thread_.join();
}

bool ConsoleWriter::Write(const char* data, size_t size) { return Queue(data, size, nullptr, 0); }

bool ConsoleWriter::WriteLine(const char* data, size_t size) { return Queue(data, size, "\r\n", 2); }

bool ConsoleWriter::Queue(const char* data, size_t size, const char* tail, size_t tail_size) {
  MutexLock lock(&mutex_);
  if (broken_) return false;
  const size_t total = size + tail_size;
  if (total == 0) return true;
  if (!started_) {
    started_ = true;
    thread_ = std::thread(&ConsoleWriter::RunWriter, this);
  }
  if (Waiting() + in_flight_ + total > bound_) DropOldestFor(total);
  // Grown once for both pieces: a long line is then held here only once.
  if (pending_.capacity() < pending_.size() + total) pending_.reserve(pending_.size() + total);
  pending_.append(data, size);
  if (tail_size > 0) pending_.append(tail, tail_size);
  appended_ += total;
  // A writer that is writing finds the new bytes itself, and one that
  // gathers a burst is woken only once a write's worth waits: a burst costs
  // no wake-up per line.
  if (rest_ == Rest::kAwake || (rest_ == Rest::kDozing && Waiting() < kBurstBytes)) return true;
  rest_ = Rest::kAwake;
  lock.Unlock();
  bytes_queued_.Signal();
  return true;
}

void ConsoleWriter::DropOldestFor(size_t size) {
  while (Waiting() > 0 && Waiting() + in_flight_ + size > bound_) {
    const char* start = pending_.data() + begin_;
    const void* line_end = std::memchr(start, '\n', Waiting());
    begin_ += line_end != nullptr ? static_cast<const char*>(line_end) - start + 1 : Waiting();
    ++gap_lines_;
    ++dropped_total_;
  }
  if (Waiting() == 0) {
    pending_.clear();
    begin_ = 0;
  } else if (begin_ > pending_.size() / 2) {
    // The dropped front goes too, here as where the writer takes chunks:
    // while the writer is blocked only this keeps the queue within its
    // bound, for a stall of any length.
    pending_.erase(0, begin_);
    begin_ = 0;
  }
}

void ConsoleWriter::MarkEndLines() {
  MutexLock lock(&mutex_);
  end_lines_from_ = appended_;
  end_lines_marked_ = true;
}

void ConsoleWriter::DropBeforeEndLines() {
  if (!end_lines_marked_) return;
  const uint64_t front = appended_ - Waiting();
  if (front >= end_lines_from_) return;
  const size_t n = static_cast<size_t>(end_lines_from_ - front);
  const char* start = pending_.data() + begin_;
  uint64_t lines = 0;
  for (size_t i = 0; i < n; ++i) lines += start[i] == '\n';
  if (start[n - 1] != '\n') ++lines;  // a line left without its end
  begin_ += n;
  gap_lines_ += lines;
  dropped_total_ += lines;
  if (Waiting() == 0) {
    pending_.clear();
    begin_ = 0;
  }
}

void ConsoleWriter::TakeChunk(std::string* chunk) {
  chunk->clear();
  if (gap_lines_ > 0) {
    *chunk = StallReport(gap_lines_, last_taken_ != '\n');
    gap_lines_ = 0;
  }
  size_t n = Waiting() < kChunk ? Waiting() : kChunk;
  if (n < Waiting()) {
    // Up to a line end where there is one: the front of the queue then
    // starts a line, and lines dropped from it are whole.
    size_t line_end = n;
    while (line_end > 0 && pending_[begin_ + line_end - 1] != '\n') --line_end;
    if (line_end > 0) n = line_end;
  }
  if (chunk->empty() && begin_ == 0 && n == pending_.size()) {
    chunk->swap(pending_);  // the usual case: the whole queue, no copy
  } else {
    chunk->append(pending_, begin_, n);
    begin_ += n;
  }
  if (Waiting() == 0) {
    pending_.clear();
    begin_ = 0;
    GiveBackMemory(&pending_);
  } else if (begin_ > pending_.size() / 2) {
    // Moving the rest to the front only once half is used keeps the cost
    // of taking chunks linear in the bytes written.
    pending_.erase(0, begin_);
    begin_ = 0;
  }
  if (!chunk->empty()) last_taken_ = chunk->back();
}

void ConsoleWriter::RunWriter() {
  std::string chunk;
  MutexLock lock(&mutex_);
  bool just_wrote = false;
  for (;;) {
    if (just_wrote && Waiting() < kBurstBytes && drainers_ == 0 && !stopping_) {
      rest_ = Rest::kDozing;
      const auto until = std::chrono::steady_clock::now() + kBurstGather;
      while (rest_ == Rest::kDozing && bytes_queued_.WaitUntil(until)) {
      }
      rest_ = Rest::kAwake;
    }
    just_wrote = false;
    while (Waiting() == 0 && gap_lines_ == 0) {
      if (stopping_) return;
      rest_ = Rest::kAsleep;
      while (rest_ == Rest::kAsleep) bytes_queued_.Wait();
    }
    rest_ = Rest::kAwake;
    TakeChunk(&chunk);
    in_flight_ = chunk.size();
    lock.Unlock();
    const bool ok = sink_->Write(chunk.data(), chunk.size());
    GiveBackMemory(&chunk);
    lock.Lock();
    in_flight_ = 0;
    ++completions_;
    if (!ok) {
      // Standard output is gone (closed pipe, hung-up terminal): what waits
      // can never be shown.
      broken_ = true;
      pending_.clear();
      begin_ = 0;
      gap_lines_ = 0;
    }
    if (drainers_ > 0) progress_.SignalAll();
    just_wrote = true;
  }
}

bool ConsoleWriter::Drain(unsigned stall_ms, unsigned total_ms, unsigned (*hurry_limit_ms)()) {
  using Clock = std::chrono::steady_clock;
  // How often a hurried end is looked for.
  constexpr std::chrono::milliseconds kHurrySlice{10};
  Clock::time_point give_up = Clock::now() + std::chrono::milliseconds(total_ms);
  bool hurried = false;
  MutexLock lock(&mutex_);
  ++drainers_;
  if (rest_ != Rest::kAwake) {
    rest_ = Rest::kAwake;  // no gathering now: write what waits
    bytes_queued_.Signal();
  }
  uint64_t seen = completions_;
  Clock::time_point stalled = Clock::now() + std::chrono::milliseconds(stall_ms);
  while (!Idle() && !broken_) {
    const Clock::time_point now = Clock::now();
    if (!hurried && hurry_limit_ms != nullptr) {
      const unsigned limit = hurry_limit_ms();
      if (limit != 0) {
        // What the hurrying end allows is too short for a backlog: the
        // end's own lines go first, after a line that counts the others.
        hurried = true;
        DropBeforeEndLines();
        const Clock::time_point hurried_give_up = now + std::chrono::milliseconds(limit);
        if (hurried_give_up < give_up) give_up = hurried_give_up;
        if (Idle()) break;
      }
    }
    if (now >= give_up || now >= stalled) break;
    Clock::time_point until = stalled < give_up ? stalled : give_up;
    if (hurry_limit_ms != nullptr && !hurried && now + kHurrySlice < until) until = now + kHurrySlice;
    while (completions_ == seen && !Idle() && progress_.WaitUntil(until)) {
    }
    if (completions_ != seen) {
      seen = completions_;
      stalled = Clock::now() + std::chrono::milliseconds(stall_ms);
    }
  }
  --drainers_;
  return Idle() && !broken_;
}

bool ConsoleWriter::Silence(unsigned wait_ms) {
  using Clock = std::chrono::steady_clock;
  // How often the interruption is sent again: it may have come just before
  // the writing thread entered its wait.
  constexpr std::chrono::milliseconds kResend{1};
  const Clock::time_point give_up = Clock::now() + std::chrono::milliseconds(wait_ms);
  MutexLock lock(&mutex_);
  broken_ = true;
  pending_.clear();
  begin_ = 0;
  gap_lines_ = 0;
  ++drainers_;
  while (in_flight_ > 0 && Clock::now() < give_up) {
    lock.Unlock();
    sink_->Interrupt();
    lock.Lock();
    const Clock::time_point until = Clock::now() + kResend;
    while (in_flight_ > 0 && progress_.WaitUntil(until)) {
    }
  }
  --drainers_;
  return in_flight_ == 0;
}

size_t ConsoleWriter::HeldBytes() {
  MutexLock lock(&mutex_);
  return pending_.capacity();
}

uint64_t ConsoleWriter::DroppedLines() {
  MutexLock lock(&mutex_);
  return dropped_total_;
}
