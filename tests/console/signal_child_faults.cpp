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
