"""Ctrl+C ends the process promptly in every state, and a console that takes
nothing never holds up the log.

The receiver runs as a user would (zendrel_harness); the states that need a
device behaving badly run in exit_state_child, which links the libraries
and plays the device itself. The time from the signal to the end of the
process is printed and held to a bound that a busy machine keeps easily;
the design target is 100 ms.
"""

import fcntl
import os
import re
import select
import signal
import subprocess
import sys
import time
import unittest

from exit_status import kExitInterrupted, kExitKeyPressed
from log_folder_case import LogFolderCase
from zendrel_harness import (ZENDREL, Device, Run, Terminal, Workspace, in_key_mode, ini,
                             read_until)

CHILD = os.path.join(os.environ.get("ZENDREL_TESTS_BIN", "build/tests"), "exit_state_child")
RECORD = b"before the end\r\n"
BOUND_S = 0.8


def report(procedure):
    return ("\nAborting due to runtime error 9 (\"interrupted\" signal) in zendrel_Functions::%s()\n\n"
            % procedure).encode()


def interrupt_and_time(process):
    """Sends SIGINT and returns the seconds until the process has ended."""
    start = time.monotonic()
    process.send_signal(signal.SIGINT)
    process.wait(timeout=30)
    return time.monotonic() - start


def say(name, seconds):
    sys.stderr.write("  %s: ended %.1f ms after the signal\n" % (name, seconds * 1000))


class ChildStatesTest(LogFolderCase):
    def start(self, state):
        child = subprocess.Popen([CHILD, self.log, state], stdin=subprocess.DEVNULL,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.addCleanup(lambda: child.poll() is None and child.kill())
        self.addCleanup(child.stdout.close)
        self.addCleanup(child.stderr.close)
        read_until(child.stdout.fileno(), b"ready\n")
        return child

    def records(self):
        with open(self.log, "rb") as f:
            return f.read().count(b"\n")

    def test_a_blocked_main_thread_does_not_hold_up_the_end(self):
        for state in ("linewait", "read", "write"):
            with self.subTest(state=state):
                if os.path.exists(self.log):
                    os.remove(self.log)
                child = self.start(state)
                seconds = interrupt_and_time(child)
                say(state, seconds)
                self.assertEqual(child.returncode, kExitInterrupted)
                self.assertEqual(child.stderr.read(), report("COMMUNICATIONS"))
                # Nothing printed after exit processing began.
                self.assertEqual(child.stdout.read(), b"")
                self.assertEqual(self.log_bytes(), RECORD)
                self.assertLess(seconds, BOUND_S)

    def test_a_stalled_console_holds_up_neither_the_log_nor_the_end(self):
        child = self.start("console")
        # Nobody reads standard output from here on; the pipe and the console
        # queue hold a few thousand lines, the log goes on far past that.
        deadline = time.monotonic() + 30
        while self.records() < 400 and time.monotonic() < deadline:
            time.sleep(0.02)
        self.assertGreaterEqual(self.records(), 400)
        seconds = interrupt_and_time(child)
        say("console", seconds)
        self.assertEqual(child.returncode, kExitInterrupted)
        self.assertEqual(child.stderr.read(), report("COMMUNICATIONS"))
        log = self.log_bytes()
        self.assertTrue(log.startswith(RECORD))
        self.assertTrue(re.fullmatch(rb"(record \d+\r\n)*", log[len(RECORD):]), log[-200:])
        self.assertLess(seconds, BOUND_S)

    def test_an_interrupted_log_switch_leaves_whole_records(self):
        whole = re.compile(rb"record (\d+) \.{200} end\r\n")
        for delay in (0.0, 0.05):
            with self.subTest(delay=delay):
                if os.path.exists(self.log):
                    os.remove(self.log)
                child = self.start("switch")
                time.sleep(delay)
                seconds = interrupt_and_time(child)
                say("switch", seconds)
                self.assertEqual(child.returncode, kExitInterrupted)
                self.assertEqual(child.stderr.read(), report("COMMUNICATIONS"))
                self.assertEqual(child.stdout.read(), b"")
                records = self.log_bytes()[len(RECORD):]
                numbers = [int(m.group(1)) for m in whole.finditer(records)]
                self.assertEqual(sum(len(m.group(0)) for m in whole.finditer(records)), len(records))
                self.assertEqual(numbers, list(range(len(numbers))))
                self.assertLess(seconds, BOUND_S)


class ReceiverCase(unittest.TestCase):
    """A work folder, a terminal as keyboard and a pseudo-terminal device."""

    def setUp(self):
        self.work = Workspace()
        self.terminal = Terminal()
        self.device = Device()

    def tearDown(self):
        self.device.close()
        self.terminal.close()
        self.work.remove()


class ReceiverPromptExitTest(ReceiverCase):
    def test_ctrl_c_during_the_open_dsr_wait(self):
        # A pseudo-terminal has no DSR: the open waits its 5 s for nothing.
        self.work.write("Zendrel.ini", ini(PORTSTR=self.device.path + ":9600,N,8,1,CS0,DS5000,CD0",
                                           FILESTR="run.log"))
        run = Run([], self.work.path, self.terminal, stderr_pipe=True)
        try:
            run.wait_port_held(self.device)
            shown = len(self.terminal.screen)
            seconds = interrupt_and_time(run.process)
            say("open's DSR wait", seconds)
            status = run.finish()
        finally:
            run.kill()
        self.assertEqual(status, kExitInterrupted)
        self.assertEqual(run.stderr, report("OPENCOMMUNICATIONS"))
        self.assertNotIn(b"Fatal", self.terminal.screen[shown:])
        self.assertLess(seconds, BOUND_S)


class StalledConsoleTest(ReceiverCase):
    """Standard output a pipe that the test stops reading, the keyboard a
    terminal: the receiver goes on logging and answers the exit key."""

    LINES = 60000

    def start_receiver(self, stderr):
        """Zendrel with this terminal as keyboard and a pipe as standard
        output; returns the process and the pipe's read end."""
        self.work.write("Zendrel.ini", ini(PORTSTR=self.device.portstr(), FILESTR="run.log"))
        out_read, out_write = os.pipe()

        def terminal_of_its_own():
            os.setsid()
            fcntl.ioctl(0, __import__("termios").TIOCSCTTY, 0)

        process = subprocess.Popen([ZENDREL], cwd=self.work.path, stdin=self.terminal.slave,
                                   stdout=out_write, stderr=stderr, preexec_fn=terminal_of_its_own)
        os.close(out_write)

        def end():
            if process.poll() is None:
                process.kill()
                process.wait()
            os.close(out_read)

        self.addCleanup(end)
        return process, out_read

    def flood(self, lines):
        """Once the receive loop runs, sends that many readings, nobody
        reading the console, and waits until all are logged; returns them."""
        log = os.path.join(self.work.path, "run.log")
        deadline = time.monotonic() + 10
        while not in_key_mode(self.terminal):
            if time.monotonic() > deadline:
                self.fail("the receive loop never started")
            time.sleep(0.02)
        data = b"".join(b"reading %06d ........................\r\n" % n for n in range(lines))
        for start in range(0, len(data), 4096):
            # A receiver stuck in its console write would stop reading the port.
            if not select.select([], [self.device.master], [], 30)[1]:
                self.fail("the receiver stopped reading the port")
            os.write(self.device.master, data[start:start + 4096])
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            with open(log, "rb") as f:
                if f.read().count(b"\n") >= lines:
                    break
            time.sleep(0.05)
        with open(log, "rb") as f:
            self.assertEqual(f.read(), data, "records stopped reaching the log")
        return data

    def test_records_keep_coming_and_the_console_reports_what_it_dropped(self):
        process, out_read = self.start_receiver(stderr=self.terminal.slave)
        # About 2.5 MB of console lines: more than the pipe and the console
        # queue hold together.
        self.flood(self.LINES)
        self.terminal.type(b"\x1b")
        screen = b""
        while True:
            if not select.select([out_read], [], [], 20)[0]:
                break
            chunk = os.read(out_read, 65536)
            if not chunk:
                break
            screen += chunk
        self.assertEqual(process.wait(timeout=10), kExitKeyPressed)
        self.assertTrue(screen.endswith(b"Normal exit, User pressed exit key\r\n"), screen[-200:])
        found = re.search(rb"\*\*\* Console output stalled: (\d+) lines not shown \*\*\*\r\n", screen)
        self.assertIsNotNone(found, screen[-300:])
        dropped = int(found.group(1))
        shown = re.findall(rb"reading (\d{6}) \.{24}\r\n", screen)
        numbers = [int(n) for n in shown]
        # Each reading is shown once or counted as dropped, the ones shown in order;
        # the ones after the report are the newest.
        self.assertEqual(numbers, sorted(numbers))
        self.assertEqual(len(numbers) + dropped, self.LINES)
        after = re.findall(rb"reading (\d+) ", screen[found.end():])
        self.assertEqual(int(after[-1]), self.LINES - 1)
        sys.stderr.write("  stalled console: %d readings shown, %d dropped\n" % (len(numbers), dropped))

    def test_a_signal_ends_the_drain_of_a_slow_console(self):
        # The exit key with a full console queue and a reader that keeps
        # taking a little: the normal end writes the queue out for as long
        # as output flows, and a SIGTERM then must not wait for it.
        process, out_read = self.start_receiver(stderr=subprocess.PIPE)
        self.flood(30000)
        self.terminal.type(b"\x1b")
        # Read a trickle: about 25 KB a second, far less than is queued.
        sent_at = None
        signal_due = time.monotonic() + 0.5
        deadline = time.monotonic() + 30
        while process.poll() is None and time.monotonic() < deadline:
            time.sleep(0.02)
            if select.select([out_read], [], [], 0)[0]:
                os.read(out_read, 512)
            if sent_at is None and time.monotonic() >= signal_due:
                process.send_signal(signal.SIGTERM)
                sent_at = time.monotonic()
        process.wait(timeout=10)
        self.assertIsNotNone(sent_at, "the end did not wait for the slow console")
        seconds = time.monotonic() - sent_at
        say("SIGTERM while a normal end drains the console", seconds)
        self.assertEqual(process.returncode, kExitKeyPressed)
        self.assertLess(seconds, BOUND_S)


if __name__ == "__main__":
    unittest.main()
