"""Signals and exit processing of a running program, end to end.

signal_child registers zendrel_Functions / COMMUNICATIONS, starts the run-time
services, appends one flushed record to its log and then ends the way it is
told; these tests check the standard-error bytes, the exit status and the log.
"""

import os
import pty
import re
import resource
import signal
import subprocess
import termios
import time
import unittest

from exit_status import kExitInterrupted, kExitTerminationRequest
from log_folder_case import LogFolderCase
from zendrel_harness import read_until

CHILD = os.path.join(os.environ.get("ZENDREL_TESTS_BIN", "build/tests"), "signal_child")
RECORD = b"before the end\r\n"


def report(number, text):
    return ("\nAborting due to runtime error %d (%s) in zendrel_Functions::COMMUNICATIONS()\n\n"
            % (number, text)).encode()


class SignalTest(LogFolderCase):
    def run_child(self, *args):
        done = subprocess.run([CHILD, self.log] + list(args), stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=30)
        return done.returncode, done.stderr

    def start_waiting(self, action="wait", no_core=False, preexec_fn=None):
        def prepare():
            if no_core:
                resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
            if preexec_fn:
                preexec_fn()
        child = subprocess.Popen([CHILD, self.log, action], stdin=subprocess.DEVNULL,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                 preexec_fn=prepare)
        self.addCleanup(lambda: child.poll() is None and child.kill())
        read_until(child.stdout.fileno(), b"ready\n")
        return child

    def assert_ends_with_report(self, action, number, text):
        """The child's action ends it with the abort report for number, and
        the record written before stays whole in the log."""
        self.fresh_log()
        status, err = self.run_child(action)
        self.assertEqual(err, report(number, text))
        self.assertEqual(status, number)
        self.assertEqual(self.log_bytes(), RECORD)

    def test_each_signal_ends_with_its_report_and_number(self):
        cases = [
            ("int", 9, "\"interrupted\" signal"),
            ("ill", 10, "\"illegal instruction\" signal"),
            ("fpe", 11, "\"floating point error\" signal"),
            ("segv", 12, "\"segmentation violation\" signal"),
            ("term", 13, "\"termination request\" signal"),
            ("abrt", 14, "\"abnormal termination\" signal"),
        ]
        for action, number, text in cases:
            with self.subTest(action=action):
                self.assert_ends_with_report(action, number, text)

    def test_normal_end_is_silent_and_closes_the_log(self):
        for status in (0, 42, 129):
            with self.subTest(status=status):
                self.fresh_log()
                self.assertEqual(self.run_child("exit", str(status)), (status, b""))
                self.assertEqual(self.log_bytes(), RECORD)
        # A record still in the buffer is written when exit processing closes the file.
        os.remove(self.log)
        self.assertEqual(self.run_child("unflushed", "3"), (3, b""))
        self.assertEqual(self.log_bytes(), RECORD + b"left in the buffer\r\n")

    def test_raise_from_the_program_takes_effect(self):
        # raise() sends to the calling thread, where the signal is not taken
        # by sigwait: it must still reach the signal thread.
        for action, number, text in [
            ("raise-int", 9, "\"interrupted\" signal"),
            ("raise-term", 13, "\"termination request\" signal"),
            ("thread-raise-int", 9, "\"interrupted\" signal"),
            ("thread-raise-term", 13, "\"termination request\" signal"),
        ]:
            with self.subTest(action=action):
                self.assert_ends_with_report(action, number, text)

    def test_signals_that_end_by_their_default_action(self):
        # No abort report: the status is the signal's own, as without us.
        names = ["SIGQUIT", "SIGUSR1", "SIGUSR2", "SIGALRM", "SIGVTALRM", "SIGPROF",
                 "SIGXCPU", "SIGPWR", "SIGIO", "SIGRTMIN", "SIGBUS", "SIGSYS", "SIGTRAP"]
        for name in names:
            sig = getattr(signal, name)
            with self.subTest(signal=name):
                self.fresh_log()
                child = self.start_waiting(no_core=True)
                child.send_signal(sig)
                _, child_err = child.communicate(timeout=10)
                self.assertEqual(child.returncode, -sig)
                self.assertEqual(child_err, b"")
                self.assertEqual(self.log_bytes(), RECORD)

    def test_signals_ignored_at_start_stay_ignored(self):
        # As nohup and a non-interactive shell's & leave them.
        ignored = [signal.SIGHUP, signal.SIGINT, signal.SIGQUIT, signal.SIGUSR1]

        def ignore():
            for sig in ignored:
                signal.signal(sig, signal.SIG_IGN)

        child = self.start_waiting(preexec_fn=ignore)
        for sig in ignored:
            child.send_signal(sig)
        # An ignored signal is dropped as it is sent (none of them is blocked
        # anywhere): SIGTERM, sent last, is the one that ends the child.
        child.send_signal(signal.SIGTERM)
        _, err = child.communicate(timeout=10)
        self.assertEqual(child.returncode, kExitTerminationRequest)
        self.assertEqual(err, report(13, "\"termination request\" signal"))

    def test_file_size_limit_fails_the_write_instead_of_killing(self):
        # SIGXFSZ would end the process mid-record; ignored, the write fails
        # and the program ends through exit processing with error 3.
        limit = 64 * 1024

        def limit_file_size():
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

        done = subprocess.run([CHILD, self.log, "fill"], stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60,
                              preexec_fn=limit_file_size)
        self.assertEqual(done.returncode, 3, done.stderr)
        self.assertEqual(done.stderr, b"")
        self.assertLessEqual(len(self.log_bytes()), limit)
        self.assertTrue(self.log_bytes().startswith(RECORD))

    def test_signals_from_outside(self):
        cases = [
            (signal.SIGINT, 9, report(9, "\"interrupted\" signal"), RECORD),
            (signal.SIGTERM, 13, report(13, "\"termination request\" signal"), RECORD),
            # The hangup hook runs before exit processing closes the log.
            (signal.SIGHUP, 129, b"", RECORD + b"hangup hook\r\n"),
        ]
        for sig, number, err, log in cases:
            with self.subTest(signal=sig.name):
                self.fresh_log()
                child = self.start_waiting()
                child.send_signal(sig)
                _, child_err = child.communicate(timeout=10)
                self.assertEqual(child_err, err)
                self.assertEqual(child.returncode, number)
                self.assertEqual(self.log_bytes(), log)

    def test_ctrl_c_on_the_terminal(self):
        err_path = os.path.join(self.folder.name, "stderr")
        err_fd = os.open(err_path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
        pid, master = pty.fork()
        if pid == 0:
            os.dup2(err_fd, 2)
            os.execv(CHILD, [CHILD, self.log, "wait"])
        os.close(err_fd)
        try:
            read_until(master, b"ready")
            os.write(master, b"\x03")
            _, wait_status = os.waitpid(pid, 0)
        finally:
            os.close(master)
        self.assertEqual(os.waitstatus_to_exitcode(wait_status), kExitInterrupted)
        with open(err_path, "rb") as f:
            self.assertEqual(f.read(), report(9, "\"interrupted\" signal"))
        self.assertEqual(self.log_bytes(), RECORD)

    def test_a_key_poll_after_the_end_began_leaves_the_terminal_alone(self):
        master, slave = os.openpty()
        self.addCleanup(os.close, master)
        before = termios.tcgetattr(slave)
        out_read, out_write = os.pipe()  # never read: the end's drain waits
        try:
            child = subprocess.Popen([CHILD, self.log, "poll-after-end"], stdin=slave,
                                     stdout=out_write, stderr=subprocess.PIPE)
            os.close(out_write)
            _, err = child.communicate(timeout=30)
            after = termios.tcgetattr(slave)
        finally:
            os.close(slave)
            os.close(out_read)
        self.assertEqual(child.returncode, kExitTerminationRequest)
        self.assertEqual(err, report(13, "\"termination request\" signal"))
        self.assertEqual(after, before, "the terminal was left in key mode")

    def test_interrupt_while_writing_the_log_leaves_whole_records(self):
        whole = re.compile(rb"record (\d+) \.{200} end\r\n")
        for delay in (0.0, 0.05, 0.2):
            with self.subTest(delay=delay):
                self.fresh_log()
                child = self.start_waiting("busy")
                time.sleep(delay)
                child.send_signal(signal.SIGINT)
                _, err = child.communicate(timeout=10)
                self.assertEqual(err, report(9, "\"interrupted\" signal"))
                self.assertEqual(child.returncode, kExitInterrupted)
                log = self.log_bytes()
                self.assertTrue(log.startswith(RECORD))
                records = log[len(RECORD):]
                numbers = [int(m.group(1)) for m in whole.finditer(records)]
                self.assertEqual(sum(len(m.group(0)) for m in whole.finditer(records)),
                                 len(records), "a torn record in the log")
                self.assertEqual(numbers, list(range(len(numbers))))


if __name__ == "__main__":
    unittest.main()
