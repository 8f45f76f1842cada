#pragma once
// The signal test child's deliberate faults. Built without the undefined-
// behaviour sanitizer, which would otherwise catch them before the fault
// signal is raised and end the child with a report of its own.

void StoreThroughNull();
void DivideByZero();
void RecurseForever();  // until the stack is exhausted
