#pragma once
// One installable platform seam: the platform's own implementation unless a
// test has installed another. Every seam of the programs (clock, console
// input and output, file lookup, serial platform, disk files) is one of
// these, so they share one rule: installing and reading are atomic, so any
// thread may read the seam while a test swaps it (the signal thread and the
// console writer read seams too). The installer keeps the installed object
// alive for as long as it stays installed; the platform's own lives for the
// whole process.

#include <atomic>

template <typename Interface>
class Seam {
 public:
  using SystemImplementation = Interface* (*)();

  // constexpr, so a seam defined at namespace scope is ready before any
  // static constructor could use it.
  explicit constexpr Seam(SystemImplementation system) : system_(system) {}
  Seam(const Seam&) = delete;
  Seam& operator=(const Seam&) = delete;

  // The installed implementation, else the platform's own; never nullptr.
  // Thread-safe, lock-free, never blocks.
  Interface* Current() const {
    Interface* installed = installed_.load(std::memory_order_acquire);
    return installed != nullptr ? installed : system_();
  }

  // Installs an implementation; nullptr puts the platform's own back.
  // Thread-safe.
  void Install(Interface* implementation) {
    installed_.store(implementation, std::memory_order_release);
  }

 private:
  SystemImplementation system_;
  std::atomic<Interface*> installed_{nullptr};
};
