"""Pellumar.exe under Wine in a tmux pane: keys typed into a console window."""

import os
import shlex
import shutil
import subprocess
import time
import unittest

EXE = os.path.join(os.environ.get("ZENDREL_BIN", "build-windows/bin"), "Pellumar.exe")
SOCKET = "pellumar-wine-%d" % os.getpid()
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
        env = " ".join("%s=%s" % (k, shlex.quote(os.environ[k]))
                       for k in ("WINEPREFIX", "WINEDEBUG", "WINEDLLOVERRIDES") if k in os.environ)
        command = "env %s wine %s; echo EXIT=$?; sleep 120" % (env, shlex.quote(EXE))
        tmux("new-session", "-d", "-s", SESSION, "-x", "120", "-y", "40", command)
        self.addCleanup(lambda: subprocess.run(["tmux", "-L", SOCKET, "kill-server"],
                                               stderr=subprocess.DEVNULL))

    def wait_for_lines(self, wanted, timeout=60.0):
        deadline = time.monotonic() + timeout
        lines = []
        while time.monotonic() < deadline:
            lines = screen_lines()
            if lines[:len(wanted)] == wanted:
                return lines
            time.sleep(0.2)
        self.fail("screen %r, wanted %r" % (lines, wanted))

    def test_keys_then_interrupt(self):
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
        expected += ['Aborting due to runtime error 9 ("interrupted" signal) in Pellumar::()', "EXIT=9"]
        self.wait_for_lines(expected, timeout=20)


if __name__ == "__main__":
    unittest.main()
