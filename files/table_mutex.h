#pragma once
// The file table's lock: recursive, and with priority for exit processing.
//
// Its rules (docs/DEVELOPING.md lists them with the threads):
// - One lock over every table operation. It is held only across disk calls
//   and never across a call that can wait for the serial device or for
//   standard output, so a holder always gives it back soon (unless the log
//   is a pipe nobody reads or a hung network file).
// - Recursive: the owner may take it again (an entry's own code calling
//   back into the table, a fault signal running exit processing on the
//   thread that holds it); it is free after as many unlocks as locks.
// - Once exit processing asks for it (try_lock_for_exit), no other thread
//   takes it again, ever: a thread that writes record after record would
//   otherwise take it back each time in the instant it is free, and the
//   exit would give up with a write still under way. Exit processing waits
//   a bounded time for the holder and then keeps the lock for good.
// - A spin lock: the receiver takes it twice per received byte, and it is
//   contended only while the process ends, so waiting by yielding costs
//   nothing in normal running and the fast path is one exchange. A long
//   wait (the end of the process) sleeps instead of spinning.

#include <atomic>
#include <chrono>
#include <thread>

#include "console/thread_annotations.h"

class CAPABILITY("mutex") TableMutex {
 public:
  void lock() ACQUIRE() {
    for (unsigned tries = 0; !try_lock(); ++tries) {
      if (tries < 1000) {
        std::this_thread::yield();
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
  }

  // Never waits. False when another thread holds the lock, and from the
  // moment exit processing has asked for it on, for every other thread.
  bool try_lock() TRY_ACQUIRE(true) {
    const std::thread::id self = std::this_thread::get_id();
    // Only the owner can find its own id here: it stored it itself.
    if (owner_.load(std::memory_order_relaxed) == self) {
      ++depth_;
      return true;
    }
    if (exit_waiting_.load(std::memory_order_acquire)) return false;
    if (busy_.exchange(true, std::memory_order_acquire)) return false;
    owner_.store(self, std::memory_order_relaxed);
    depth_ = 1;
    return true;
  }

  // lock() for exit processing: ahead of every other thread, giving up
  // after about wait_ms; true when taken. The others stay out for good,
  // whether it was taken or not.
  bool try_lock_for_exit(unsigned wait_ms) TRY_ACQUIRE(true) {
    const std::thread::id self = std::this_thread::get_id();
    if (owner_.load(std::memory_order_relaxed) == self) {
      ++depth_;
      return true;
    }
    exit_waiting_.store(true, std::memory_order_release);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    while (busy_.exchange(true, std::memory_order_acquire)) {
      if (std::chrono::steady_clock::now() >= give_up) return false;
      std::this_thread::yield();
    }
    owner_.store(self, std::memory_order_relaxed);
    depth_ = 1;
    return true;
  }

  void unlock() RELEASE() {
    if (--depth_ != 0) return;
    owner_.store(std::thread::id(), std::memory_order_relaxed);
    busy_.store(false, std::memory_order_release);
  }

  // True once exit processing has asked for the lock.
  bool exit_waiting() const { return exit_waiting_.load(std::memory_order_acquire); }

 private:
  std::atomic<bool> busy_{false};
  std::atomic<bool> exit_waiting_{false};
  std::atomic<std::thread::id> owner_{};
  int depth_ = 0;  // written only by the owner
};

class SCOPED_CAPABILITY TableLock {
 public:
  explicit TableLock(TableMutex* mutex) ACQUIRE(mutex) : mutex_(mutex) { mutex_->lock(); }
  ~TableLock() RELEASE() { mutex_->unlock(); }
  TableLock(const TableLock&) = delete;
  TableLock& operator=(const TableLock&) = delete;

 private:
  TableMutex* const mutex_;
};
