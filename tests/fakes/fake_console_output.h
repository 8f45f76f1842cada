#pragma once
// Captures everything printed to the console. Can stand for a standard
// output that takes nothing for a while (Hold/Release), and as the sink of
// a ConsoleWriter, whose thread calls it: every member is thread-safe.

#include <condition_variable>
#include <mutex>
#include <string>

#include "files/console_output.h"

class FakeConsoleOutput : public ConsoleOutput {
 public:
  enum Install { kInstalled, kSinkOnly };
  // kInstalled: becomes the current console output while it lives.
  explicit FakeConsoleOutput(Install install = kInstalled) : installed_(install == kInstalled) {
    if (installed_) SetConsoleOutput(this);
  }
  ~FakeConsoleOutput() override {
    if (installed_ && CurrentConsoleOutput() == this) SetConsoleOutput(nullptr);
  }
  // Blocks while held, until Release or Interrupt; counts the call as
  // started at once. Once interrupted it takes nothing and fails.
  bool Write(const char* data, size_t size) override {
    std::unique_lock<std::mutex> lock(mutex_);
    ++started_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return !held_ || interrupted_; });
    if (interrupted_) return false;
    text.append(data, size);
    ++writes;
    changed_.notify_all();
    return !fail;
  }
  std::string Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string out;
    out.swap(text);
    return out;
  }
  std::string Text() {
    std::lock_guard<std::mutex> lock(mutex_);
    return text;
  }
  // From now on every Write waits until Release.
  void Hold() {
    std::lock_guard<std::mutex> lock(mutex_);
    held_ = true;
  }
  void Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    held_ = false;
    changed_.notify_all();
  }
  void Interrupt() override {
    std::lock_guard<std::mutex> lock(mutex_);
    interrupted_ = true;
    changed_.notify_all();
  }
  // Waits until n Write calls have begun (they may be waiting in Hold).
  void WaitForWritesStarted(unsigned n) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return started_ >= n; });
  }

  std::string text;
  unsigned writes = 0;
  bool fail = false;

 private:
  const bool installed_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  bool interrupted_ = false;
  unsigned started_ = 0;
};
