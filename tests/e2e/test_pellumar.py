"""Pellumar on a pseudo-terminal, as a user runs it in a terminal window."""

import fcntl
import os
import pty
import select
import signal
import subprocess
import termios
import time
import unittest

from exit_status import kExitHangup, kExitInterrupted, kExitTerminationRequest

BIN = os.path.join(os.environ.get("ZENDREL_BIN", "build/bin"), "Pellumar")

GREETING = (
    b"This is to help identy keycodes.\r\n"
    b"Press any key (or combination).\r\n"
    b"The program will print the ASC() code for the key.\r\n"
    b"Press the 'Escape Key' (upper Left on the keyboard) to exit.\r\n"
)


def abort_report(number, text):
    return ("\nAborting due to runtime error %d (%s) in Pellumar::()\n\n" % (number, text)).encode()


def controlling_terminal():
    # The slave becomes the child's controlling terminal, so that Ctrl+C
    # typed on the master interrupts it as in a real terminal.
    os.setsid()
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)


class Terminal:
    """A pseudo-terminal running Pellumar; standard error goes to a pipe."""

    def __init__(self, raw_output=False, pretyped=b""):
        self.master, self.slave = pty.openpty()
        if raw_output:
            # Without the terminal's LF-to-CRLF mapping the master sees the
            # program's own bytes.
            attrs = termios.tcgetattr(self.slave)
            attrs[1] &= ~termios.ONLCR
            termios.tcsetattr(self.slave, termios.TCSANOW, attrs)
        if pretyped:
            os.write(self.master, pretyped)
        self.before = termios.tcgetattr(self.slave)
        self.output = b""
        self.process = subprocess.Popen(
            [BIN], stdin=self.slave, stdout=self.slave, stderr=subprocess.PIPE,
            preexec_fn=controlling_terminal)

    def read_until(self, wanted, timeout=10.0):
        deadline = time.monotonic() + timeout
        while wanted not in self.output and time.monotonic() < deadline:
            ready, _, _ = select.select([self.master], [], [], 0.05)
            if ready:
                try:
                    self.output += os.read(self.master, 4096)
                except OSError:
                    break
        return wanted in self.output

    def wait_for_key_mode(self, timeout=30.0):
        # Only key mode switches the suspend character off.
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if termios.tcgetattr(self.slave)[6][termios.VSUSP] == b"\x00":
                return True
            self.read_until(b"\0never", timeout=0.01)
        return False

    def type(self, data, then_wait_for):
        os.write(self.master, data)
        if not self.read_until(then_wait_for):
            raise AssertionError("no %r after typing %r; screen %r" % (then_wait_for, data, self.output))

    def finish(self, timeout=10.0):
        status = self.process.wait(timeout)
        stderr = self.process.stderr.read()
        self.process.stderr.close()
        after = termios.tcgetattr(self.slave)
        os.close(self.master)
        os.close(self.slave)
        return status, stderr, after

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


class PellumarTest(unittest.TestCase):
    def start(self, **kwargs):
        term = Terminal(**kwargs)
        self.addCleanup(term.close)
        greeting = GREETING if kwargs.get("raw_output") else GREETING.replace(b"\r\n", b"\r\r\n")
        self.assertTrue(term.read_until(greeting), term.output)
        # The terminal is switched at the first poll, just after the greeting;
        # keys typed before that are thrown away.
        self.assertTrue(term.wait_for_key_mode(), term.output)
        return term

    def test_keys_and_escape(self):
        term = self.start(raw_output=True)
        keys = [
            (b"a", b"Asc code: 97  =  a\r\n"),
            (b"A", b"Asc code: 65  =  A\r\n"),
            (b" ", b"Asc code: 32\r\n"),
            (b"\t", b"Asc code: 9\r\n"),
            (b"\x01", b"Asc code: 1\r\n"),
            (b"~", b"Asc code: 126  =  ~\r\n"),
            (b"\x1bOP", b"Asc code: -1\r\n"),      # F1
            (b"\x1b[A", b"Asc code: -1\r\n"),      # Up
            (b"\x1ba", b"Asc code: -1\r\n"),       # Alt+a
            (b"\xc8", b"Asc code: -56\r\n"),
            (b"\r", b"Asc code: 13\r\n"),          # Enter, not 10
            (b"\x7f", b"Asc code: 8\r\n"),         # Backspace
            (b"\x1b[99~", None),                   # unknown: nothing at all
            (b"\x1bOx", b"Asc code: 56  =  8\r\n"),  # keypad 8, application mode
            (b"\x1bOk", b"Asc code: 43  =  +\r\n"),  # keypad +
            (b"\x1b", b"Asc code: 27\r\n"),
        ]
        expected = GREETING
        for data, line in keys:
            if line is None:
                os.write(term.master, data)
                continue
            expected += line
            term.type(data, expected)
        status, stderr, after = term.finish()
        self.assertEqual(term.output, expected)
        self.assertEqual(status, 0)
        self.assertEqual(stderr, b"")
        self.assertEqual(after, term.before)

    def test_arrow_split_over_a_slow_link_is_not_escape(self):
        # ESC, then the rest of the Up key a little later, as over ssh.
        term = self.start(raw_output=True)
        os.write(term.master, b"\x1b")
        time.sleep(0.01)
        term.type(b"[A", GREETING + b"Asc code: -1\r\n")
        term.type(b"\x1b", b"Asc code: 27\r\n")
        status, _, after = term.finish()
        self.assertEqual(status, 0)
        self.assertEqual(term.output, GREETING + b"Asc code: -1\r\nAsc code: 27\r\n")
        self.assertEqual(after, term.before)

    def test_lines_on_a_default_terminal(self):
        # The terminal's own output mapping turns the LF of each CR LF into
        # CR LF again; the screen shows the same lines.
        term = Terminal()
        self.addCleanup(term.close)
        self.assertTrue(term.read_until(GREETING.replace(b"\r\n", b"\r\r\n")), term.output)

    def test_keys_typed_before_the_loop_are_discarded(self):
        term = self.start(raw_output=True, pretyped=b"xyz")
        term.type(b"b", b"Asc code: 98  =  b\r\n")
        term.type(b"\x1b", b"Asc code: 27\r\n")
        status, _, _ = term.finish()
        self.assertEqual(status, 0)
        self.assertNotIn(b"Asc code: 120", term.output)
        self.assertTrue(term.output.endswith(GREETING + b"Asc code: 98  =  b\r\nAsc code: 27\r\n"))

    def test_ctrl_c_gives_abort_report_and_restores_terminal(self):
        term = self.start()
        term.type(b"q", b"Asc code: 113")
        os.write(term.master, b"\x03")
        status, stderr, after = term.finish()
        self.assertEqual(status, kExitInterrupted)
        self.assertEqual(stderr, abort_report(9, '"interrupted" signal'))
        self.assertEqual(after, term.before)

    def test_hangup_ends_with_129_and_restores_terminal(self):
        term = self.start()
        term.process.send_signal(signal.SIGHUP)
        status, stderr, after = term.finish()
        self.assertEqual(status, kExitHangup)
        self.assertEqual(stderr, b"")
        self.assertEqual(after, term.before)

    def test_no_terminal_polls_until_terminated(self):
        process = subprocess.Popen([BIN], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE)
        self.addCleanup(lambda: process.poll() is None and process.kill())
        out = b""
        deadline = time.monotonic() + 10
        while GREETING not in out and time.monotonic() < deadline:
            ready, _, _ = select.select([process.stdout], [], [], 0.1)
            if ready:
                out += os.read(process.stdout.fileno(), 4096)
        self.assertEqual(out, GREETING)
        time.sleep(0.5)
        self.assertIsNone(process.poll())
        process.send_signal(signal.SIGTERM)
        self.assertEqual(process.wait(10), kExitTerminationRequest)
        self.assertEqual(process.stdout.read(), b"")
        self.assertEqual(process.stderr.read(), abort_report(13, '"termination request" signal'))
        process.stdout.close()
        process.stderr.close()


if __name__ == "__main__":
    unittest.main()
