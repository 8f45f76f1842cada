"""The Windows end of a signal whose console or standard error nobody reads,
under Wine: the process still ends within seconds, the abort report is the
last thing written or not written at all, and a standard error of its own
(a file) still gets the whole report.

signal_child.exe prints more console lines than a pipe holds and raises
SIGTERM with them still on their way. Wine cannot cancel a write to a pipe
that a POSIX parent made (CancelSynchronousIo finds nothing to cancel), so
the end cannot break off the console write under way: it leaves it to the
end of the process and drops the report where it would share the stream.
A pipe that Wine makes itself (pipe_parent.exe, a Windows parent) can be
cancelled, as Windows' own pipes: there the report comes after the console
bytes whenever the pipe takes it.
"""

import fcntl
import os
import pty
import select
import subprocess
import sys
import tempfile
import threading
import time
import unittest

TESTS_BIN = os.environ.get("ZENDREL_TESTS_BIN", "build-windows/tests")
CHILD = os.path.join(TESTS_BIN, "signal_child.exe")
PIPE_PARENT = os.path.join(TESTS_BIN, "pipe_parent.exe")
REPORT = (b"\r\nAborting due to runtime error 13 (\"termination request\" signal) in "
          b"zendrel_Functions::COMMUNICATIONS()\r\n\r\n")
# Wine's start of a program takes a second or two on a loaded machine; an
# end that waits on an unread stream never comes.
BOUND_S = 20.0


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


def read_all(fd):
    """What the pipe holds once every writer is gone."""
    os.set_blocking(fd, False)
    data = b""
    try:
        while True:
            chunk = os.read(fd, 65536)
            if not chunk:
                break
            data += chunk
    except BlockingIOError:
        pass
    return data


@unittest.skipUnless(os.environ.get("WINEPREFIX"), "needs the Wine prefix of the build tree")
class UnreadOutputTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory(prefix="zendrel-wine-unread-")
        self.log = os.path.join(self.folder.name, "run.log")

    def tearDown(self):
        self.folder.cleanup()

    def run_child(self, stdout, stderr, what, parent=()):
        start = time.monotonic()
        child = subprocess.Popen(["wine"] + list(parent) + [CHILD, self.log, "flood-term"],
                                 stdin=subprocess.DEVNULL, stdout=stdout, stderr=stderr)
        try:
            status = child.wait(timeout=BOUND_S)
        except subprocess.TimeoutExpired:
            child.kill()
            child.wait()
            self.fail("%s: no end within %.0f s of the signal" % (what, BOUND_S))
        took = time.monotonic() - start
        sys.stderr.write("  %s: ended %.2f s after the start (Wine's start included)\n" % (what, took))
        return status

    def assert_report_last_or_dropped(self, output):
        at = output.find(REPORT[:12])
        if at >= 0:
            self.assertTrue(REPORT.startswith(output[at:]), output[at - 200:])

    def test_one_pipe_that_nobody_reads(self):
        # `2>&1 | sleep 1000`: read only once the process is gone.
        out_read, out_write = os.pipe()
        try:
            status = self.run_child(out_write, out_write, "one unread pipe")
            os.close(out_write)
            out_write = None
            output = read_all(out_read)
        finally:
            if out_write is not None:
                os.close(out_write)
            os.close(out_read)
        self.assertEqual(status, 13)
        self.assertIn(b"console line", output)
        sys.stderr.write("  one unread pipe: report %s\n" % ("shown" if REPORT[:12] in output else "dropped"))
        self.assert_report_last_or_dropped(output)

    def test_nothing_follows_the_report_with_a_slow_reader(self):
        # One pipe read at about 60 KB a second: the end gives up on the
        # console with a write under way, and no byte of it may come after
        # the report (nor amid it).
        out_read, out_write = os.pipe()
        taken = []

        def reader():
            while True:
                chunk = os.read(out_read, 2048)
                if not chunk:
                    return
                taken.append(chunk)
                time.sleep(0.03)

        thread = threading.Thread(target=reader)
        thread.start()
        try:
            status = self.run_child(out_write, out_write, "one slowly read pipe")
        finally:
            os.close(out_write)
            thread.join(timeout=60)
            os.close(out_read)
        output = b"".join(taken)
        shown = output.count(b"Aborting due to runtime error")
        sys.stderr.write("  one slowly read pipe: report %s\n" % ("shown" if shown else "dropped"))
        self.assertEqual(status, 13)
        self.assertLessEqual(shown, 1)
        self.assert_report_last_or_dropped(output)

    def run_under_pipe_parent(self, reading):
        out_path = os.path.join(self.folder.name, "read")
        with open(out_path, "wb") as out:
            status = self.run_child(out, subprocess.DEVNULL, "a Windows pipe, " + reading,
                                    parent=[PIPE_PARENT, reading])
        with open(out_path, "rb") as f:
            return status, f.read()

    def test_a_windows_pipe_that_nobody_reads(self):
        # The console write is cancelled (Wine then keeps none of its
        # bytes), and the report follows when the pipe takes it, or is given
        # up after its moment.
        status, output = self.run_under_pipe_parent("unread")
        self.assertEqual(status, 13)
        self.assert_report_last_or_dropped(output)

    def test_a_slowly_read_windows_pipe_gets_the_report_last(self):
        status, output = self.run_under_pipe_parent("slow")
        self.assertEqual(status, 13)
        self.assertIn(b"console line", output)
        self.assertTrue(output.endswith(REPORT), output[-300:])

    def test_a_console_that_nobody_reads(self):
        # Wine's console on a terminal that is never read, as a window that
        # is scrolled back and frozen: standard output and error both.
        pid, master = pty.fork()
        if pid == 0:
            os.execvp("wine", ["wine", CHILD, self.log, "flood-term"])
        try:
            start = time.monotonic()
            status = None
            while status is None and time.monotonic() - start < BOUND_S:
                done, wait_status = os.waitpid(pid, os.WNOHANG)
                if done:
                    status = os.waitstatus_to_exitcode(wait_status)
                else:
                    time.sleep(0.05)
            if status is None:
                os.kill(pid, 9)
                os.waitpid(pid, 0)
                self.fail("unread console: no end within %.0f s of the signal" % BOUND_S)
            sys.stderr.write("  unread console: ended %.2f s after the start (Wine's start "
                             "included)\n" % (time.monotonic() - start))
            shown = b""
            while select.select([master], [], [], 0.5)[0]:
                try:
                    chunk = os.read(master, 65536)
                except OSError:  # the terminal's other side has closed
                    break
                if not chunk:
                    break
                shown += chunk
        finally:
            os.close(master)
        self.assertEqual(status, 13)
        at = shown.find(b"Aborting due")
        if at >= 0:
            self.assertNotIn(b"console line", shown[at:])

    def test_standard_error_full_and_unread(self):
        out_read, out_write = os.pipe()
        err_read, err_write = os.pipe()
        fill_pipe(err_write)
        try:
            status = self.run_child(out_write, err_write, "unread console, full standard error")
        finally:
            for fd in (out_write, err_write, out_read, err_read):
                os.close(fd)
        self.assertEqual(status, 13)

    def test_standard_error_of_its_own_gets_the_whole_report(self):
        out_read, out_write = os.pipe()
        err_path = os.path.join(self.folder.name, "stderr")
        with open(err_path, "wb") as err:
            try:
                status = self.run_child(out_write, err, "unread console, standard error a file")
            finally:
                os.close(out_write)
                os.close(out_read)
        self.assertEqual(status, 13)
        with open(err_path, "rb") as f:
            self.assertEqual(f.read(), REPORT)


if __name__ == "__main__":
    unittest.main()
