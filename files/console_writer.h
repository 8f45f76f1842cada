#pragma once
// Console output that never holds up its caller. The receiver's main thread
// must go on reading the port and writing the log while standard output
// takes nothing (a pager that stopped reading, a stalled pipe), so console
// bytes are queued here and a thread of their own writes them out in order.
// Standard output itself is never made non-blocking: a terminal is the
// shell's too.
//
// The queue holds at most `bound` bytes. When a write does not fit, whole
// lines are dropped from the front of the queue (the oldest that are still
// waiting), so that what is shown once output flows again is the latest
// state, ending with the last line printed (the exit report). Where lines
// were dropped, one line of our own says how many:
//     *** Console output stalled: 1234 lines not shown ***
// With a reader that keeps up nothing is dropped and the bytes that reach
// standard output are exactly the bytes written, in order.

#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>

#include "console/mutex.h"
#include "files/console_output.h"

// The bound of the standard output queue in both programs.
constexpr size_t kConsoleQueueBound = size_t{1} << 20;

class ConsoleWriter : public ConsoleOutput {
 public:
  // sink: the blocking output (standard output itself); not owned, must
  // outlive the writer. The writing thread starts at the first Write.
  ConsoleWriter(ConsoleOutput* sink, size_t bound);
  // Stops the thread after it wrote what is queued; waits for the sink to
  // return, so a sink that blocks for good must be released first.
  ~ConsoleWriter() override;
  ConsoleWriter(const ConsoleWriter&) = delete;
  ConsoleWriter& operator=(const ConsoleWriter&) = delete;

  // Queues the bytes and returns at once: never waits for standard output,
  // only, briefly, for another thread's Write. Past the bound the oldest
  // waiting lines are dropped; the newest write is always kept whole.
  // False (and nothing queued) once a write to the sink has failed (standard
  // output closed), as the direct write reported. Thread-safe.
  bool Write(const char* data, size_t size) override;
  // Write of the bytes and CR LF, queued together.
  bool WriteLine(const char* data, size_t size) override;

  // Waits until everything queued so far has reached the sink. Gives up when
  // the sink has completed no write for stall_ms while bytes wait, or when
  // total_ms have passed. hurry_limit_ms, when given, is asked every few
  // milliseconds: non-zero once another end hurries this one, and then the
  // most that end allows. The lines waiting before MarkEndLines are then
  // dropped (the stall line counts them), the end's own lines are kept, and
  // the drain gives up at the latest that many milliseconds later. True
  // when all went out (or nothing was ever written). Thread-safe.
  bool Drain(unsigned stall_ms, unsigned total_ms, unsigned (*hurry_limit_ms)() = nullptr);

  // The lines queued from here on are the end's own (closing messages, the
  // exit report): a hurried Drain drops the lines still waiting before them
  // and writes these. Thread-safe.
  void MarkEndLines();

  // Stops the writing for good: what is queued is dropped, the sink write
  // under way is interrupted, and later writes queue nothing. Waits at most
  // wait_ms for the writing thread to leave the sink. Run at the end of the
  // process, after Drain, so that what the end writes next (the abort
  // report on standard error, which may be the same terminal or pipe) comes
  // after every console byte, never amid or before them. True when the
  // writing thread has left the sink. Thread-safe.
  bool Silence(unsigned wait_ms);

  // Lines dropped in all so far (for tests and the benchmark).
  uint64_t DroppedLines();
  // Bytes of memory the queue holds now, dropped ones included (for tests).
  size_t HeldBytes();

 private:
  bool Queue(const char* data, size_t size, const char* tail, size_t tail_size);
  void RunWriter();
  size_t Waiting() const REQUIRES(mutex_) { return pending_.size() - begin_; }
  bool Idle() const REQUIRES(mutex_) {
    return Waiting() == 0 && gap_lines_ == 0 && in_flight_ == 0;
  }
  void DropOldestFor(size_t size) REQUIRES(mutex_);
  void DropBeforeEndLines() REQUIRES(mutex_);
  void TakeChunk(std::string* chunk) REQUIRES(mutex_);

  ConsoleOutput* const sink_;
  const size_t bound_;

  Mutex mutex_;
  CondVar bytes_queued_{&mutex_};  // the writer waits on it
  CondVar progress_{&mutex_};      // Drain waits on it
  // Started under the lock by the first Write; joined by the destructor,
  // when no other thread uses the writer any more.
  std::thread thread_;
  bool started_ GUARDED_BY(mutex_) = false;
  bool stopping_ GUARDED_BY(mutex_) = false;
  // kAsleep: nothing to write for a while, woken by the next byte. kDozing:
  // just wrote, gathering a burst's lines for one write; woken only once
  // enough is waiting, else it wakes by itself a moment later.
  enum class Rest { kAwake, kDozing, kAsleep };
  Rest rest_ GUARDED_BY(mutex_) = Rest::kAwake;
  unsigned drainers_ GUARDED_BY(mutex_) = 0;
  bool broken_ GUARDED_BY(mutex_) = false;
  // Queued bytes are pending_[begin_, end); the writer takes them from the
  // front in chunks, and dropping advances begin_ too.
  std::string pending_ GUARDED_BY(mutex_);
  size_t begin_ GUARDED_BY(mutex_) = 0;
  size_t in_flight_ GUARDED_BY(mutex_) = 0;      // bytes the writer is writing now
  uint64_t gap_lines_ GUARDED_BY(mutex_) = 0;    // dropped at the front since the last report
  uint64_t dropped_total_ GUARDED_BY(mutex_) = 0;
  uint64_t completions_ GUARDED_BY(mutex_) = 0;  // sink writes finished
  char last_taken_ GUARDED_BY(mutex_) = '\n';    // last byte handed to the writer
  // Bytes queued in all, and that count when MarkEndLines was called: the
  // queue's front is at appended_ - Waiting() in the same count.
  uint64_t appended_ GUARDED_BY(mutex_) = 0;
  uint64_t end_lines_from_ GUARDED_BY(mutex_) = 0;
  bool end_lines_marked_ GUARDED_BY(mutex_) = false;
};

// The platform's standard output writer (the ConsoleWriter that
// SystemConsoleOutput hands out); created on first use, never destroyed.
ConsoleWriter* StandardOutputWriter();
