// The file table's lock, rule by rule: recursion, exclusion, and the
// priority of exit processing over every other thread.

#include "files/table_mutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

// The cases take the lock again, and across threads, on purpose: rules that
// clang's analysis cannot follow, and is not meant to here.
#ifdef __clang__
#pragma clang diagnostic ignored "-Wthread-safety-analysis"
#endif

namespace {

// Runs fn on a thread of its own and returns its answer.
template <class Fn>
bool OnOtherThread(Fn fn) {
  bool answer = false;
  std::thread([&] { answer = fn(); }).join();
  return answer;
}

// Waits for a condition that comes within microseconds when all is well;
// false after a generous time without it.
bool Eventually(const std::function<bool()>& condition) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= give_up) return false;
    std::this_thread::yield();
  }
  return true;
}

TEST(TableMutexTest, TheOwnerTakesItAgainAndFreesItAfterAsManyUnlocks) {
  TableMutex mutex;
  mutex.lock();
  ASSERT_TRUE(mutex.try_lock());
  mutex.lock();
  mutex.unlock();
  mutex.unlock();
  EXPECT_FALSE(OnOtherThread([&] { return mutex.try_lock(); })) << "free one unlock too early";
  mutex.unlock();
  EXPECT_TRUE(OnOtherThread([&] {
    const bool taken = mutex.try_lock();
    if (taken) mutex.unlock();
    return taken;
  }));
}

TEST(TableMutexTest, OneThreadAtATime) {
  TableMutex mutex;
  long counter = 0;  // plain: only the lock keeps the threads apart
  constexpr int kThreads = 4;
  constexpr int kRounds = 20000;
  std::thread threads[kThreads];
  for (std::thread& t : threads) {
    t = std::thread([&] {
      for (int i = 0; i < kRounds; ++i) {
        TableLock guard(&mutex);
        ++counter;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(counter, long{kThreads} * kRounds);
}

// Exit processing waits for the holder; once the holder lets go, the exit
// gets the lock even though the holder at once asks for it again.
TEST(TableMutexTest, TheExitGetsItAheadOfAHolderThatTakesItBackAtOnce) {
  TableMutex mutex;
  mutex.lock();
  std::atomic<bool> exit_taken{false};
  std::thread exiting([&] { exit_taken = mutex.try_lock_for_exit(60000); });
  EXPECT_TRUE(Eventually([&] { return mutex.exit_waiting(); })) << "the exit never said it waits";
  // The holder gives it back and asks again at once, as a thread writing
  // record after record does: it must not get it.
  mutex.unlock();
  if (mutex.try_lock()) {
    ADD_FAILURE() << "the holder got back in ahead of the exit";
    mutex.unlock();
  }
  exiting.join();
  EXPECT_TRUE(exit_taken.load());
}

// An exit that gave up waiting still keeps every other thread out: the
// process is ending, and a late writer must not get into the table.
TEST(TableMutexTest, OnceTheExitAskedNoOtherThreadTakesItEvenWhenFree) {
  TableMutex mutex;
  mutex.lock();
  EXPECT_FALSE(OnOtherThread([&] { return mutex.try_lock_for_exit(1); }));
  mutex.unlock();
  EXPECT_TRUE(mutex.exit_waiting());
  EXPECT_FALSE(mutex.try_lock());
  EXPECT_FALSE(OnOtherThread([&] { return mutex.try_lock(); }));
}

// A fault signal on the thread that holds the lock runs exit processing
// there: it must not wait for itself.
TEST(TableMutexTest, TheExitOnTheHoldingThreadTakesItAtOnce) {
  TableMutex mutex;
  mutex.lock();
  EXPECT_TRUE(mutex.try_lock_for_exit(0));
  mutex.unlock();
  // Still held: once by the first lock.
  EXPECT_FALSE(OnOtherThread([&] { return mutex.try_lock_for_exit(0); }));
}

}  // namespace
