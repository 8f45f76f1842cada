"""Pellumar.exe under Wine in a tmux pane: keys typed into a console window."""

import os
import shlex
import shutil
import signal
import subprocess
import time
import unittest

from wine_deadlock import say_rerun, termination_threads

EXE = os.path.join(os.environ.get("ZENDREL_BIN", "build-windows/bin"), "Pellumar.exe")
SOCKETS = ("pellumar-wine-%d" % os.getpid(), "pellumar-wine-%d-again" % os.getpid())
SOCKET = SOCKETS[0]
SESSION = "pellumar"

GREETING = [
    "This is to help identy keycodes.",
    "Press any key (or combination).",
    "The program will print the ASC() code for the key.",
    "Press the 'Escape Key' (upper Left on the keyboard) to exit.",
]


def tmux(*args):
    return subprocess.run(["tmux", "-L", SOCKET] + list(args), check=True,
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout.decode()


def screen_lines():
    return [line.rstrip() for line in tmux("capture-pane", "-p", "-t", SESSION).splitlines()
            if line.strip()]


@unittest.skipIf(shutil.which("tmux") is None, "tmux is not installed")
@unittest.skipIf(shutil.which("wine") is None, "wine is not installed")
class PellumarWineTest(unittest.TestCase):
    def setUp(self):
        self.start()
        for socket in SOCKETS:
            self.addCleanup(subprocess.run, ["tmux", "-L", socket, "kill-server"],
                            stderr=subprocess.DEVNULL)

    def start(self):
        env = " ".join("%s=%s" % (k, shlex.quote(os.environ[k]))
                       for k in ("WINEPREFIX", "WINEDEBUG", "WINEDLLOVERRIDES") if k in os.environ)
        command = "env %s wine %s; echo EXIT=$?; sleep 120" % (env, shlex.quote(EXE))
        tmux("new-session", "-d", "-s", SESSION, "-x", "120", "-y", "40", command)

    def stuck_in_wine_termination(self):
        """(process id, {thread: functions}) of the program when it is caught
        in Wine's own deadlock in the end of the process, else None."""
        pane = tmux("display-message", "-p", "-t", SESSION, "#{pane_pid}").strip()
        with open("/proc/%s/task/%s/children" % (pane, pane)) as f:
            children = f.read().split()
        for child in children:
            inside = termination_threads(int(child))
            if inside:
                return int(child), inside
        return None

    def wait_for_lines(self, wanted, timeout=60.0):
        deadline = time.monotonic() + timeout
        lines = []
        while time.monotonic() < deadline:
            lines = screen_lines()
            if lines[:len(wanted)] == wanted:
                return lines
            time.sleep(0.2)
        self.fail("screen %r, wanted %r" % (lines, wanted))

    def keys_then_interrupt(self):
        self.wait_for_lines(GREETING)
        # Keys that arrive before the polling loop are discarded, and a fresh
        # Wine console can take a while to get there: type a until it shows.
        first = "Asc code: 97  =  a"
        expected = None
        deadline = time.monotonic() + 60
        while expected is None and time.monotonic() < deadline:
            tmux("send-keys", "-t", SESSION, "a")
            end = time.monotonic() + 1.0
            while time.monotonic() < end:
                lines = screen_lines()
                if first in lines:
                    time.sleep(0.3)  # let a second a, if one was on its way, show
                    expected = screen_lines()
                    break
                time.sleep(0.1)
        self.assertIsNotNone(expected, "no key reached the program")
        self.assertEqual(GREETING, expected[:len(GREETING)])
        self.assertTrue(all(line == first for line in expected[len(GREETING):]), expected)
        for key, line in [("A", "Asc code: 65  =  A"),
                          ("C-a", "Asc code: 1"), ("F1", "Asc code: -1"),
                          ("Up", "Asc code: -1"), ("Enter", "Asc code: 13")]:
            tmux("send-keys", "-t", SESSION, key)
            expected.append(line)
            self.wait_for_lines(expected, timeout=10)
        tmux("send-keys", "-t", SESSION, "C-c")
        expected.append('Aborting due to runtime error 9 ("interrupted" signal) in Pellumar::()')
        self.wait_for_lines(expected, timeout=20)
        return expected

    def test_keys_then_interrupt(self):
        shown = self.keys_then_interrupt()
        try:
            self.wait_for_lines(shown + ["EXIT=9"], timeout=20)
            return
        except AssertionError:
            # Everything of ours was shown and the process did not end: run
            # the case again only for Wine's deadlock in its own process end.
            stuck = self.stuck_in_wine_termination()
            if stuck is None:
                raise
        pid, inside = stuck
        say_rerun("test_pellumar_wine: Wine deadlocked in the end of process %d (threads %s); "
                  "running the case again (rerun 1 of 1)" % (pid, inside))
        os.kill(pid, signal.SIGKILL)
        # On a tmux server of its own: the first one waits for its pane.
        global SOCKET
        SOCKET = SOCKETS[1]
        self.start()
        self.wait_for_lines(self.keys_then_interrupt() + ["EXIT=9"], timeout=20)

if __name__ == "__main__":
    unittest.main()
