"""Signals, processor exceptions and exit processing of the Windows build.

Runs signal_child.exe under Wine (the Wine prefix and server are prepared by
whoever runs the tests). The abort report goes out through the text-mode
standard error stream, so every line feed arrives as CR LF.
"""

import os
import pty
import re
import select
import subprocess
import time
import unittest

from exit_status import kExitInterrupted
from log_folder_case import LogFolderCase
from wine_session import end_session, start_desktop

CHILD = os.path.join(os.environ.get("ZENDREL_TESTS_BIN", "build-windows/tests"), "signal_child.exe")
RECORD = b"before the end\r\n"


def report(number, text):
    return ("\r\nAborting due to runtime error %d (%s) in zendrel_Functions::COMMUNICATIONS()\r\n\r\n"
            % (number, text)).encode()


class WineSignalTest(LogFolderCase):
    @classmethod
    def setUpClass(cls):
        start_desktop()  # the child's key poll makes a window

    def run_child(self, *args):
        done = subprocess.run(["wine", CHILD, self.log] + list(args), stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        return done.returncode, done.stderr

    def test_signals_and_exceptions_end_with_the_report(self):
        cases = [
            ("int", 9, "\"interrupted\" signal"),               # raise(SIGINT)
            ("fpe", 11, "\"floating point error\" signal"),     # integer division by zero
            # The MinGW start-up code's own handler would take this one and go on.
            ("intoverflow", 11, "\"floating point error\" signal"),
            ("segv", 12, "\"segmentation violation\" signal"),  # access violation
            ("term", 13, "\"termination request\" signal"),     # raise(SIGTERM)
            ("abrt", 14, "\"abnormal termination\" signal"),    # abort()
        ]
        for action, number, text in cases:
            with self.subTest(action=action):
                self.fresh_log()
                self.assertEqual(self.run_child(action), (number, report(number, text)))
                self.assertEqual(self.log_bytes(), RECORD)

    def test_normal_end_is_silent_and_closes_the_log(self):
        self.fresh_log()
        self.assertEqual(self.run_child("exit", "42"), (42, b""))
        self.assertEqual(self.log_bytes(), RECORD)
        self.fresh_log()
        self.assertEqual(self.run_child("unflushed", "0"), (0, b""))
        self.assertEqual(self.log_bytes(), RECORD + b"left in the buffer\r\n")

    def test_stack_overflow_ends_with_the_report_and_closes_the_log(self):
        # Real unbounded recursion on the main thread; the unflushed record
        # reaches the log only if exit processing closed it.
        self.fresh_log()
        self.assertEqual(self.run_child("overflow"),
                         (12, report(12, "\"segmentation violation\" signal")))
        self.assertEqual(self.log_bytes(), RECORD + b"left in the buffer\r\n")

    def test_console_close_log_off_and_shut_down_end_through_exit_processing(self):
        # Sent as the system sends them: a thread started at its control
        # routine. The hang-up hook runs, then exit processing closes the log.
        for event in ("2", "5", "6"):
            with self.subTest(event=event):
                self.fresh_log()
                self.assertEqual(self.run_child("control", event), (129, b""))
                self.assertEqual(self.log_bytes(), RECORD + b"hangup hook\r\n")

    def test_end_of_the_session_ends_through_exit_processing(self):
        # Wine's end of the session sends the session-end messages to every
        # window, as Windows does at log-off and shut-down.
        self.fresh_log()
        child = subprocess.Popen(["wine", CHILD, self.log, "session"], stdin=subprocess.DEVNULL,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            self.assertEqual(child.stdout.readline(), b"ready\n")
            end_session()
            _, err = child.communicate(timeout=60)
        finally:
            if child.poll() is None:
                child.kill()
                child.wait()
        self.assertEqual((child.returncode, err), (129, b""))
        self.assertEqual(self.log_bytes(), RECORD + b"hangup hook\r\n")

    def ctrl_c_on_a_console(self, action, delay):
        """Runs the child on a pseudo-terminal (Wine makes it the console) and
        types Ctrl+C; returns the exit status and the standard error bytes."""
        err_path = os.path.join(self.folder.name, "stderr")
        err_fd = os.open(err_path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
        pid, master = pty.fork()
        if pid == 0:
            os.dup2(err_fd, 2)
            os.execvp("wine", ["wine", CHILD, self.log, action])
        os.close(err_fd)
        try:
            seen = b""
            deadline = time.monotonic() + 30
            while b"ready" not in seen:
                self.assertLess(time.monotonic(), deadline, "no ready from the child: %r" % seen)
                if select.select([master], [], [], 1)[0]:
                    seen += os.read(master, 4096)
            time.sleep(delay)
            os.write(master, b"\x03")
            deadline = time.monotonic() + 30
            while True:
                done, wait_status = os.waitpid(pid, os.WNOHANG)
                if done:
                    break
                if time.monotonic() > deadline:
                    os.kill(pid, 9)
                    os.waitpid(pid, 0)
                    self.fail("the child did not end after Ctrl+C")
                # Keep draining the console so the child never blocks on it.
                if select.select([master], [], [], 0.1)[0]:
                    try:
                        os.read(master, 4096)
                    except OSError:
                        pass
        finally:
            os.close(master)
        with open(err_path, "rb") as f:
            return os.waitstatus_to_exitcode(wait_status), f.read()

    def test_ctrl_c_while_waiting_and_while_writing_the_log(self):
        whole = re.compile(rb"record (\d+) \.{200} end\r\n")
        for action in ("wait", "busy"):
            with self.subTest(action=action):
                self.fresh_log()
                status, err = self.ctrl_c_on_a_console(action, 0.3)
                self.assertEqual((status, err), (kExitInterrupted, report(9, "\"interrupted\" signal")))
                log = self.log_bytes()
                self.assertTrue(log.startswith(RECORD))
                records = log[len(RECORD):]
                matched = list(whole.finditer(records))
                self.assertEqual(sum(len(m.group(0)) for m in matched), len(records),
                                 "a torn record in the log")
                self.assertEqual([int(m.group(1)) for m in matched], list(range(len(matched))))


if __name__ == "__main__":
    unittest.main()
