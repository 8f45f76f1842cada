#pragma once
// Writing a whole buffer to a POSIX file descriptor: the one loop that the
// POSIX files of both libraries use for standard output and standard error.
// Included by *_posix.cpp files only; Windows has its own handle writes.

#include <cstddef>

// Writes all size bytes to fd. Retries after a signal, and waits (poll) while
// a descriptor that came non-blocking from the parent is full, so no byte of
// the buffer is lost either way. Blocks for as long as fd takes nothing.
// False when a write failed (the rest is not written). Thread-safe and
// async-signal-safe (write and poll only): the fault handler uses it too.
bool WriteAll(int fd, const char* data, size_t size);
