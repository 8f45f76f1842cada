"""Wine's session for the tests: its desktop started on no output, and the
end of the session as a log-off would send it. Windows need the prefix's
null graphics driver, which tools/lib/wine.sh sets."""

import os
import subprocess
import tempfile
import time

FIND_WINDOW = os.path.join(os.environ.get("ZENDREL_TESTS_BIN", ""), "find_window.exe")
# The class of the window that the console library's session watch makes.
SESSION_WATCH = "ZendrelSessionWatch"


def start_desktop():
    """Starts Wine's desktop, if it is not running, on no output at all. The
    first program to make a window would otherwise start it with its own
    standard error, which the desktop keeps open, and a test that waits for
    the end of that output would wait for good."""
    subprocess.run(["wine", "rundll32.exe", "user32.dll,GetDesktopWindow"], stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)


def run_captured(command, timeout=120, **options):
    """subprocess.run with standard output and error captured through
    files, not pipes: a Wine program that makes a window may start Wine's
    desktop, which keeps the handles it was given open for as long as it
    runs, so a pipe would not reach its end when the program does."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        status = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                timeout=timeout, **options).returncode
        out.seek(0)
        err.seek(0)
        return subprocess.CompletedProcess(command, status, out.read(), err.read())


def end_session():
    """Ends the Wine session as a log-off would: every window is sent the
    session-end messages."""
    user_reg = os.path.join(os.environ.get("WINEPREFIX", ""), "user.reg")
    with open(user_reg, encoding="utf-8", errors="replace") as f:
        if '"Graphics"="null"' not in f.read():
            raise AssertionError("the Wine prefix has no null graphics driver: start it "
                                 "with start_wine from tools/lib/wine.sh")
    subprocess.run(["wine", "wineboot", "--end-session"], stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True, timeout=60)
    start_desktop()  # it may have ended with the session


def wait_for_session_window(process, timeout=60.0):
    """Waits until the session watch's window exists: it is made on a thread
    of its own while the run-time services start, and a session end sent
    before it exists reaches nothing. Fails when the process ends first or the time
    runs out. Only one test runs under Wine at a time (the port lock), so
    the window is the program's under test."""
    deadline = time.monotonic() + timeout
    while True:
        if process.poll() is not None:
            raise AssertionError("the program ended (status %s) before its session window existed"
                                 % process.returncode)
        found = subprocess.run(["wine", FIND_WINDOW, SESSION_WATCH], stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               timeout=60).returncode
        if found == 0:
            return
        if time.monotonic() > deadline:
            raise AssertionError("no window of class %s after %.0f s (find_window: %d)"
                                 % (SESSION_WATCH, timeout, found))
        time.sleep(0.1)
