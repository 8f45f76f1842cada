// The faults themselves; see signal_child_faults.h for why they have a file
// of their own.

#include "tests/console/signal_child_faults.h"

void StoreThroughNull() {
  volatile int* volatile nowhere = nullptr;
  *nowhere = 1;
}

void DivideByZero() {
  // Both operands volatile: 1 / x is otherwise computed without a division.
  volatile int one = 1;
  volatile int zero = 0;
  volatile int quotient = one / zero;
  (void)quotient;
}

namespace {

// Never cleared; read at each call, so the compiler cannot see the end.
volatile bool g_recurse = true;

// Each frame keeps a buffer that the call after it reads, so that the
// recursion can be neither a loop nor a tail call.
__attribute__((noinline)) int Recurse(volatile char* previous) {
  if (!g_recurse) return 0;
  volatile char frame[256];
  frame[0] = static_cast<char>(previous[0] + 1);
  return Recurse(frame) + frame[0];
}

}  // namespace

void RecurseForever() {
  volatile char first[1] = {0};
  Recurse(first);
}
