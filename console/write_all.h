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

// Writes as much of the buffer as fd takes within limit_ms, never blocking
// past that: to a terminal or a pipe one byte at a time, each only once
// poll says it fits, so that one that nobody reads (a scrolled-back
// terminal, `| sleep 1000`) costs at most the limit and keeps the rest. A
// regular file takes the whole buffer at once. True when all was written.
// Async-signal-safe (fstat, poll, write and clock_gettime only).
bool WriteAllWithin(int fd, const char* data, size_t size, unsigned limit_ms);
