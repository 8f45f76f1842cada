"""The end of a run whose console or standard error nobody reads, or reads
slowly: a signal still ends the receiver within a second, the abort report
is the last thing written (or, when nothing takes it, dropped), and the
lines already logged reach a console that reads.

The receiver runs as a user would: a pseudo-terminal as its keyboard, its
standard output and error a terminal that is never read (a window scrolled
back and frozen), a pipe that nobody reads (`2>&1 | sleep 1000`), or a pipe
that a reader drains slowly.
"""

import fcntl
import os
import select
import signal
import subprocess
import sys
import termios
import threading
import time
import unittest

from exit_status import (kExitAbortSignal, kExitArithmeticFault, kExitIllegalInstruction,
                         kExitInterrupted, kExitMemoryFault, kExitTerminationRequest)
from zendrel_harness import ZENDREL, Device, Terminal, Workspace, ini

BOUND_S = 1.0
REPORT_TEXT = {
    kExitInterrupted: "\"interrupted\" signal",
    kExitIllegalInstruction: "\"illegal instruction\" signal",
    kExitArithmeticFault: "\"floating point error\" signal",
    kExitMemoryFault: "\"segmentation violation\" signal",
    kExitTerminationRequest: "\"termination request\" signal",
    kExitAbortSignal: "\"abnormal termination\" signal",
}


def report(number):
    return ("\nAborting due to runtime error %d (%s) in zendrel_Functions::COMMUNICATIONS()\n\n"
            % (number, REPORT_TEXT[number])).encode()


def reading(n):
    return b"reading %06d ........................\r\n" % n


def say(what, seconds):
    sys.stderr.write("  %s: ended %.1f ms after the signal\n" % (what, seconds * 1000))


def fill_pipe(write_end):
    """Fills a pipe that nobody reads, as a reader that stopped leaves it."""
    flags = fcntl.fcntl(write_end, fcntl.F_GETFL)
    fcntl.fcntl(write_end, fcntl.F_SETFL, flags | os.O_NONBLOCK)
    try:
        while True:
            os.write(write_end, b"x" * 4096)
    except BlockingIOError:
        pass
    fcntl.fcntl(write_end, fcntl.F_SETFL, flags)


def read_all(fd, timeout=10):
    """Everything fd gives until its writers are gone."""
    data = b""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if not select.select([fd], [], [], 0.1)[0]:
            continue
        try:
            chunk = os.read(fd, 65536)
        except OSError:  # a terminal whose other side has closed
            break
        if not chunk:
            break
        data += chunk
    return data


class UnreadConsoleCase(unittest.TestCase):
    def setUp(self):
        self.work = Workspace()
        self.keyboard = Terminal()
        self.device = Device()
        self.work.write("Zendrel.ini", ini(PORTSTR=self.device.portstr(), FILESTR="run.log"))
        self.log = os.path.join(self.work.path, "run.log")

    def tearDown(self):
        self.device.close()
        self.keyboard.close()
        self.work.remove()

    def start(self, stdout, stderr):
        def terminal_of_its_own():
            os.setsid()
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        process = subprocess.Popen([ZENDREL], cwd=self.work.path, stdin=self.keyboard.slave,
                                   stdout=stdout, stderr=stderr, preexec_fn=terminal_of_its_own)

        def end():
            if process.poll() is None:
                process.kill()
                process.wait()

        self.addCleanup(end)
        return process

    def logged(self):
        try:
            with open(self.log, "rb") as f:
                return f.read().count(b"\n")
        except FileNotFoundError:
            return 0

    def send_and_wait_logged(self, lines):
        """Sends that many readings once the log is open and waits until
        all are logged."""
        deadline = time.monotonic() + 10
        while not os.path.exists(self.log) and time.monotonic() < deadline:
            time.sleep(0.01)
        data = b"".join(reading(n) for n in range(lines))
        for start in range(0, len(data), 4096):
            if not select.select([], [self.device.master], [], 30)[1]:
                self.fail("the receiver stopped reading the port")
            os.write(self.device.master, data[start:start + 4096])
        deadline = time.monotonic() + 60
        while self.logged() < lines and time.monotonic() < deadline:
            time.sleep(0.01)
        self.assertEqual(self.logged(), lines, "records stopped reaching the log")

    def signal_and_time(self, process, sig):
        start = time.monotonic()
        process.send_signal(sig)
        try:
            process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.fail("no end within 30 s of %s" % sig.name)
        return time.monotonic() - start

    def assert_report_last_or_dropped(self, output, number, on_terminal):
        """The report comes after every console byte: the output ends with
        its first bytes, all of them or none."""
        text = report(number)
        if on_terminal:
            text = text.replace(b"\n", b"\r\n")  # the terminal's ONLCR
        at = output.find(text[:12])
        if at < 0:
            return
        self.assertTrue(text.startswith(output[at:]), output[at - 200:])


class SignalsWithNobodyReadingTest(UnreadConsoleCase):
    LINES = 5000  # far more than a terminal's or a pipe's buffer holds

    def test_a_signal_ends_the_run_whatever_nobody_reads(self):
        for where in ("terminal", "same pipe", "terminal and full stderr pipe"):
            for sig, number in ((signal.SIGINT, kExitInterrupted),
                                (signal.SIGTERM, kExitTerminationRequest)):
                with self.subTest(where=where, signal=sig.name):
                    if os.path.exists(self.log):
                        os.remove(self.log)
                    self.end_with_nobody_reading(where, sig, number)

    def end_with_nobody_reading(self, where, sig, number):
        closing = []
        if where == "same pipe":
            out_read, out_write = os.pipe()
            closing += [out_read]
            stdout = stderr = out_write
            screen = out_read
        else:
            console = Terminal()
            closing += [console.master]
            stdout = console.slave
            screen = console.master
            if where == "terminal":
                stderr = console.slave
            else:
                err_read, stderr = os.pipe()
                fill_pipe(stderr)
                closing += [err_read]
        process = self.start(stdout, stderr)
        for fd in {stdout, stderr}:
            os.close(fd)
        try:
            self.send_and_wait_logged(self.LINES)
            seconds = self.signal_and_time(process, sig)
            say("%s, nobody reading, %s" % (where, sig.name), seconds)
            self.assertEqual(process.returncode, number)
            self.assertLess(seconds, BOUND_S)
            if where != "terminal and full stderr pipe":
                self.assert_report_last_or_dropped(read_all(screen), number,
                                                   on_terminal=where == "terminal")
        finally:
            for fd in closing:
                os.close(fd)


class SlowReaderTest(UnreadConsoleCase):
    # The slow reader keeps its pace this long after the signal, past the
    # end's brief console wait, and then reads as fast as output comes.
    SLOW_AFTER_SIGNAL_S = 0.3

    def test_nothing_follows_the_abort_report(self):
        # Standard output and error one pipe, read at about 25 KB a second:
        # the end gives up on the console with a write under way, and no
        # byte of it may come after the report.
        for attempt in range(3):
            with self.subTest(attempt=attempt):
                if os.path.exists(self.log):
                    os.remove(self.log)
                self.end_with_a_slow_reader()

    def end_with_a_slow_reader(self):
        out_read, out_write = os.pipe()
        process = self.start(out_write, out_write)
        os.close(out_write)
        taken = []
        signalled = threading.Event()

        def reader():
            fast_from = None
            while fast_from is None or time.monotonic() < fast_from:
                if signalled.wait(0.03) and fast_from is None:  # a burst every 30 ms
                    fast_from = time.monotonic() + self.SLOW_AFTER_SIGNAL_S
                while select.select([out_read], [], [], 0)[0]:
                    chunk = os.read(out_read, 65536)
                    if not chunk:
                        return
                    taken.append(chunk)
            taken.append(read_all(out_read, 30))

        thread = threading.Thread(target=reader)
        thread.start()
        try:
            self.send_and_wait_logged(20000)
            signalled.set()
            seconds = self.signal_and_time(process, signal.SIGINT)
        finally:
            signalled.set()
            thread.join()
            os.close(out_read)
        output = b"".join(taken)
        shown = output.count(b"Aborting due to runtime error")
        say("slowly read console, SIGINT (report %s)" % ("shown" if shown else "dropped"), seconds)
        self.assertEqual(process.returncode, kExitInterrupted)
        self.assertLess(seconds, BOUND_S)
        self.assertLessEqual(shown, 1)
        self.assert_report_last_or_dropped(output, kExitInterrupted, on_terminal=False)


class SentFaultSignalsTest(UnreadConsoleCase):
    LINES = 5000  # more than the pipe holds: some wait in the console queue

    def test_lines_already_logged_reach_the_console_before_the_report(self):
        # Sent with kill, these fault nothing: the end writes out the
        # console as it does for SIGTERM. The reader takes the pipe's
        # contents in bursts until the signal, so lines are still queued
        # then, and reads as fast as they come from then on.
        for sig, number in ((signal.SIGABRT, kExitAbortSignal), (signal.SIGSEGV, kExitMemoryFault),
                            (signal.SIGFPE, kExitArithmeticFault),
                            (signal.SIGILL, kExitIllegalInstruction)):
            with self.subTest(signal=sig.name):
                if os.path.exists(self.log):
                    os.remove(self.log)
                self.end_by_sent_fault(sig, number)

    def end_by_sent_fault(self, sig, number):
        out_read, out_write = os.pipe()
        err_read, err_write = os.pipe()
        process = self.start(out_write, err_write)
        os.close(out_write)
        os.close(err_write)
        taken = []
        signalled = threading.Event()

        def reader():
            while not signalled.wait(0.03):  # a burst every 30 ms
                while select.select([out_read], [], [], 0)[0]:
                    chunk = os.read(out_read, 65536)
                    if not chunk:
                        return
                    taken.append(chunk)
            taken.append(read_all(out_read, 30))

        thread = threading.Thread(target=reader)
        thread.start()
        try:
            self.send_and_wait_logged(self.LINES)
            signalled.set()
            seconds = self.signal_and_time(process, sig)
            thread.join()
            err = read_all(err_read)
        finally:
            signalled.set()
            thread.join()
            os.close(out_read)
            os.close(err_read)
        shown = b"".join(taken)
        missing = [n for n in range(self.LINES) if reading(n) not in shown]
        say("%s sent by kill (%d logged lines not shown)" % (sig.name, len(missing)), seconds)
        self.assertEqual(process.returncode, number)
        self.assertEqual(err, report(number))
        self.assertEqual(missing, [], "%d logged lines never shown" % len(missing))


if __name__ == "__main__":
    unittest.main()
