"""The Windows receiver at the end of its console or of a session, under
Wine: console control events sent from outside as Windows sends them (a
thread started in the receiver at the system's control routine), at start-
up, during a normal end and while the console output is slow; and a log-off
that is not the receiver's own, for a receiver on a window station of its
own as a service's program runs.

Run by the Windows tree's CTest with WINEPREFIX, WINEDEBUG and
WINEDLLOVERRIDES set and the Wine server already running.
"""

import os
import shutil
import subprocess
import tempfile
import threading
import time
import unittest

from test_receiver_wine import DATE, PORT, TIME, ZENDREL, map_com_port
from zendrel_harness import Device

TESTS_BIN = os.environ.get("ZENDREL_TESTS_BIN", "")
SESSION_EVENTS = os.path.join(TESTS_BIN, "session_events.exe")
CLOSE, LOG_OFF, SHUT_DOWN = 2, 5, 6


class ConsoleReader(threading.Thread):
    """Reads the receiver's standard output as a console would, at most
    chunk bytes every tenth of a second (2048: about 20 KB/s, a slow one),
    until the receiver closes it."""

    def __init__(self, pipe, chunk):
        super().__init__(daemon=True)
        self.pipe = pipe
        self.chunk = chunk
        self.lock = threading.Lock()
        self.data = b""

    def run(self):
        fd = self.pipe.fileno()
        while True:
            chunk = os.read(fd, self.chunk)
            if not chunk:
                return
            with self.lock:
                self.data += chunk
            time.sleep(0.1)

    def text(self):
        with self.lock:
            return self.data


@unittest.skipUnless(os.environ.get("WINEPREFIX"), "needs the Wine prefix of the build tree")
class WineSessionEnd(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="zendrel-wine-")
        self.device = Device()
        map_com_port(self.device.path)
        self.process = None
        self.console = None

    def tearDown(self):
        if self.process is not None and self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        if self.console is not None:
            self.console.join(timeout=60)
        self.device.close()
        shutil.rmtree(self.work, ignore_errors=True)

    def start(self, settings, modem="CS0,DS0,CD0", prefix=(), console_chunk=65536):
        with open(os.path.join(self.work, "Zendrel.ini"), "w", newline="") as f:
            f.write("PORTSTR=%s:9600,N,8,1,%s\r\nFILESTR=run.log\r\n%s" % (PORT, modem, settings))
        self.process = subprocess.Popen(["wine"] + list(prefix) + [ZENDREL], cwd=self.work,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL)
        self.console = ConsoleReader(self.process.stdout, console_chunk)
        self.console.start()

    def send_event(self, event):
        done = subprocess.run(["wine", SESSION_EVENTS, "control", "Zendrel.exe", str(event)],
                              stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, timeout=60)
        self.assertEqual(done.returncode, 0, "the event was not sent")

    def wait_for_output(self, text, timeout=60):
        end = time.monotonic() + timeout
        while text not in self.console.text():
            self.assertIsNone(self.process.poll(), "the receiver ended: %r" % self.console.text())
            self.assertLess(time.monotonic(), end,
                            "output never showed %r: %r" % (text, self.console.text()))
            time.sleep(0.05)

    def wait_for_log(self, text, timeout=60):
        end = time.monotonic() + timeout
        path = os.path.join(self.work, "run.log")
        while True:
            if os.path.exists(path):
                with open(path, "rb") as f:
                    if text in f.read():
                        return
            self.assertLess(time.monotonic(), end, "the log never held %r" % text)
            time.sleep(0.05)

    def log(self):
        with open(os.path.join(self.work, "run.log"), "rb") as f:
            return f.read()

    def finish(self, timeout=60):
        """The exit status, and the seconds until the receiver ended."""
        start = time.monotonic()
        status = self.process.wait(timeout=timeout)
        took = time.monotonic() - start
        self.console.join(timeout=60)
        return status, took

    def test_a_close_during_start_up_ends_through_exit_processing(self):
        # The DSR wait of the port's open: a pseudo-terminal has no DSR, so
        # the receiver waits there for a minute. The status text comes just
        # before it.
        self.start("STDOUT=TRUE\r\n", modem="CS0,DS60000,CD0")
        self.wait_for_output(b"Press 'Escape' key to exit.")
        self.send_event(CLOSE)
        self.assertEqual(self.finish(timeout=30)[0], 129, self.console.text())
        # Neither the port's failure nor an exit report: the end came first.
        self.assertTrue(self.console.text().endswith(b"Press 'Escape' key to exit.\r\n\r\n"),
                        self.console.text())

    def records(self, count):
        return b"".join(b"record %05d %s\r\n" % (n, b"." * 200) for n in range(count))

    def test_a_close_during_a_normal_end_hurries_it_and_keeps_its_status(self):
        # A slow console keeps the end writing out about 320 KB for some 16
        # seconds after the closing line is in the log. The close must hurry
        # that end, not replace it, and within the two seconds that a closing
        # console's end has the exit report still comes, last, after a line
        # that counts the records it no longer shows.
        self.start("STDOUT=TRUE\r\n", console_chunk=2048)
        self.device.send(self.records(1500) + b"\x04")
        self.wait_for_log(b"Exit Code: 51 at ")
        self.send_event(CLOSE)
        status, took = self.finish(timeout=30)
        shown = self.console.text()
        print("normal end hurried by a close: %.1f s after the close, exit report %s"
              % (took, "shown" if b"Normal exit" in shown else "lost"))
        self.assertEqual(status, 51, shown[-300:])
        self.assertLess(took, 10, "the end waited for the console")
        self.assertRegex(shown[-1000:], rb"\*\*\* Console output stalled: \d+ lines not shown \*\*\*\r\n"
                         rb"Normal exit, EOT recieved in data stream\r\n$")
        self.assertRegex(self.log(), rb"record 01499 \.+\r\nExit Code: 51 at " + TIME + b" on "
                         + DATE + b"\r\n$")

    def test_a_close_with_a_slow_console_ends_within_the_system_s_limit(self):
        # Windows ends a closing console's programs after about five seconds.
        # Writing out the 850 KB queued for a console read at 20 KB/s would
        # take some 40: the 129 end writes for two seconds at most.
        self.start("STDOUT=TRUE\r\n", console_chunk=2048)
        self.device.send(self.records(4000))
        self.wait_for_log(b"record 03999 ")
        self.send_event(CLOSE)
        status, took = self.finish(timeout=90)
        print("129 end with a console read at 20 KB/s: %.1f s after the close" % took)
        self.assertEqual(status, 129)
        self.assertLess(took, 10, "the end waited for the console")
        self.assertRegex(self.log(), rb"record 03999 \.+\r\n$")

    def test_another_user_s_log_off_leaves_a_service_s_receiver_running(self):
        # On a window station of its own, as a service's program runs, a
        # log-off is someone else's: the receiver carries on; a shut-down
        # still ends it.
        self.start("", prefix=[SESSION_EVENTS, "station"])
        self.device.send(b"before\r\n")
        self.wait_for_log(b"before\r\n")
        self.send_event(LOG_OFF)
        self.device.send(b"after\r\n")
        self.wait_for_log(b"before\r\nafter\r\n")
        self.send_event(SHUT_DOWN)
        self.assertEqual(self.finish(timeout=30)[0], 129)
        self.assertEqual(self.log(), b"before\r\nafter\r\n")

    def test_a_log_off_ends_an_interactive_receiver(self):
        self.start("")
        self.device.send(b"before\r\n")
        self.wait_for_log(b"before\r\n")
        self.send_event(LOG_OFF)
        self.assertEqual(self.finish(timeout=30)[0], 129)
        self.assertEqual(self.log(), b"before\r\n")


if __name__ == "__main__":
    unittest.main()
