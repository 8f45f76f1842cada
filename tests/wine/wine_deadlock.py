"""Tells Wine's own deadlock in the end of a process from a fault of ours.

Now and then Wine 8 ends a program's main thread while that thread holds a
lock of Wine's, and the thread that asked for the end of the process waits
for that lock for good: the process stays a zombie leader with threads left,
one of them inside Wine's NtTerminateProcess. A test may run its case again
for that, and only for that: a thread of ours stuck anywhere else is a fault.

Whether a thread is inside NtTerminateProcess is read from its stack: a
return address into that function (its range from the dynamic symbol table
of Wine's ntdll.so, where the process maps it). Reading another process's
stack needs the right to trace it (root, or ptrace_scope 0); without it
nothing is found, and the test fails as it should."""

import os
import re
import struct
import subprocess
import sys

TERMINATION = ("NtTerminateProcess",)
STACK_BYTES = 256 * 1024


def _mappings(pid):
    """(start, end, offset, path) of each mapping of the process."""
    found = []
    with open("/proc/%d/maps" % pid) as f:
        for line in f:
            fields = line.split(None, 5)
            start, end = (int(x, 16) for x in fields[0].split("-"))
            path = fields[5].strip() if len(fields) > 5 else ""
            found.append((start, end, int(fields[2], 16), path))
    return found


def _function_ranges(ntdll, names):
    """{name: (first, end)} of the named functions, as offsets in the file."""
    shown = subprocess.run(["nm", "-D", "-S", "--defined-only", ntdll], capture_output=True,
                           text=True, check=True).stdout
    ranges = {}
    for line in shown.splitlines():
        match = re.match(r"^([0-9a-f]+) ([0-9a-f]+) [Tt] (\S+)$", line)
        if match and match.group(3) in names:
            first = int(match.group(1), 16)
            ranges[match.group(3)] = (first, first + int(match.group(2), 16))
    return ranges


def _stack_words(pid, tid, maps):
    """The 8-byte words of the thread's stack from its stack pointer up."""
    with open("/proc/%d/task/%d/syscall" % (pid, tid)) as f:
        fields = f.read().split()
    if len(fields) < 3:  # "running": no stack pointer to read
        return []
    sp = int(fields[-2], 16)
    top = next((end for start, end, _, _ in maps if start <= sp < end), None)
    if top is None:
        return []
    with open("/proc/%d/mem" % pid, "rb") as mem:
        mem.seek(sp)
        data = mem.read(min(top - sp, STACK_BYTES))
    return struct.unpack("<%dQ" % (len(data) // 8), data[:len(data) // 8 * 8])


def termination_threads(pid):
    """{thread id: names of Wine's termination functions it is inside} for a
    process whose main thread has ended while threads are left; an empty
    dict when the process is in no such state or cannot be read."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            if f.read().rsplit(")", 1)[1].split()[0] != "Z":
                return {}
        others = [int(t) for t in os.listdir("/proc/%d/task" % pid) if int(t) != pid]
        maps = _mappings(pid)
        ntdll = next((m for m in maps if m[3].endswith("/x86_64-unix/ntdll.so")), None)
        if not others or ntdll is None:
            return {}
        base = ntdll[0] - ntdll[2]  # where the file's first byte would lie
        ranges = _function_ranges(ntdll[3], TERMINATION)
        inside = {}
        for tid in others:
            names = {name for word in _stack_words(pid, tid, maps)
                     for name, (first, end) in ranges.items() if first <= word - base < end}
            if names:
                inside[tid] = sorted(names)
        return inside
    except (OSError, ValueError, IndexError, subprocess.CalledProcessError) as e:
        sys.stderr.write("wine_deadlock: process %d could not be read: %s\n" % (pid, e))
        return {}


def say_rerun(text):
    """Says a rerun on standard error and in ZENDREL_RELAUNCH_LOG, which the
    test command lists after the run, green or not."""
    sys.stderr.write(text + "\n")
    log = os.environ.get("ZENDREL_RELAUNCH_LOG")
    if log:
        with open(log, "a") as f:
            f.write(text + "\n")
