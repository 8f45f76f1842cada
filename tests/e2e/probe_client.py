"""A line-command client for the test probe programs: cmd() sends one
command line and returns the words of the answer line."""

import os
import select
import subprocess
import time


class Probe:
    def __init__(self, command, timeout=10.0):
        self.proc = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL)
        self.timeout = timeout
        self.pending = b""

    def cmd(self, line, timeout=None):
        self.proc.stdin.write(line.encode("latin-1") + b"\n")
        self.proc.stdin.flush()
        deadline = time.monotonic() + (timeout or self.timeout)
        fd = self.proc.stdout.fileno()
        while b"\n" not in self.pending:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([fd], [], [], left)[0]:
                raise AssertionError("no answer to %r" % line)
            chunk = os.read(fd, 4096)
            if not chunk:
                raise AssertionError("probe ended on %r" % line)
            self.pending += chunk
        answer, self.pending = self.pending.split(b"\n", 1)
        return answer.decode().strip().split()

    def take_bytes(self, number, count, timeout):
        """Reads count bytes from file number one at a time, as the receiver
        does: a one-byte get only after the end test answered 0."""
        got = bytearray()
        deadline = time.monotonic() + timeout
        while len(got) < count and time.monotonic() < deadline:
            answer = self.cmd("atend %d" % number)
            if answer[1] != "0":
                assert answer == ["atend", "1", "0"], answer
                time.sleep(0.005)
                continue
            answer = self.cmd("get %d" % number)
            assert answer[:3] == ["get", "0", "1"], answer
            got.append(int(answer[3]))
        return bytes(got)

    def close(self):
        if self.proc.poll() is None:
            try:
                self.proc.stdin.write(b"quit\n")
                self.proc.stdin.close()
            except OSError:
                pass
            try:
                self.proc.wait(timeout=self.timeout)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.proc.stdout.close()
