"""Runs the receiver as a user would: a pseudo-terminal as the user's
terminal, another as the serial device, a temporary working folder.

The device side: the test holds both ends of a raw pseudo-terminal; the
receiver opens the device path from its PORTSTR, and what the test writes
into the other end is what the instrument sends.
"""

import fcntl
import os
import platform
import re
import select
import shutil
import signal
import struct
import subprocess
import tempfile
import termios
import time
import tty

BIN = os.environ.get("ZENDREL_BIN", "")
ZENDREL = os.path.join(BIN, "Zendrel")
SIMULATOR = os.path.join(BIN, "instrument_sim")
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

TIME = rb"\d\d:\d\d:\d\d"
DATE = rb"\d\d-\d\d-\d\d\d\d"  # mm-dd-yyyy, as the closing line writes it
RECORD_DATE = rb"\d\d\d\d-\d\d-\d\d"  # yyyy-mm-dd, as records carry it


def closing_line(code):
    """Pattern of the log's last line for a run ended with code."""
    return b"Exit Code: " + str(code).encode() + b" at " + TIME + b" on " + DATE + b"\r\n"


def unread_bytes(fd):
    """Bytes waiting in a terminal's input queue."""
    return struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, b"\0\0\0\0"))[0]


# The numbers of nanosleep and clock_nanosleep, as /proc/PID/syscall shows them.
SLEEP_CALLS = {"x86_64": ("35", "230"), "aarch64": ("101", "115")}


def in_key_mode(terminal):
    """True once the receive loop runs: its first key poll switches the
    terminal to key mode, the only mode that switches the suspend
    character off (a shell's line editor leaves it)."""
    return terminal.settings()[6][termios.VSUSP] == b"\x00"


def main_thread_pausing(pid):
    """True while the program's main thread sleeps in the receive loop's
    pause, its only sleep: the loop is between two looks at the port."""
    try:
        with open("/proc/%d/task/%d/syscall" % (pid, pid)) as f:
            fields = f.read().split()
    except OSError:
        return False
    return bool(fields) and fields[0] in SLEEP_CALLS.get(platform.machine(), ())


class Device:
    """A raw pseudo-terminal that plays the serial device."""

    def __init__(self):
        self.master, self.slave = os.openpty()
        tty.setraw(self.slave)
        self.path = os.ttyname(self.slave)

    def portstr(self, settings="9600,N,8,1"):
        # A pseudo-terminal has no modem lines: no CTS, DSR or carrier waits.
        return "%s:%s,CS0,DS0,CD0" % (self.path, settings)

    def send(self, data):
        os.write(self.master, data)

    def wait_until_read(self, timeout=10):
        """Waits until the receiver has taken every byte sent so far: a
        test that then closes the device knows nothing was left unread."""
        end = time.monotonic() + timeout
        while unread_bytes(self.slave):
            if time.monotonic() > end:
                raise AssertionError("the receiver left %d bytes unread" % unread_bytes(self.slave))
            time.sleep(0.01)

    def close(self):
        # Once only: a second close could hit a descriptor opened since.
        for fd in (self.master, self.slave):
            if fd >= 0:
                try:
                    os.close(fd)
                except OSError:
                    pass
        self.master = self.slave = -1


class Terminal:
    """The user's terminal: the program's standard streams are its slave,
    the test types into and reads the screen from its master."""

    def __init__(self):
        self.master, self.slave = os.openpty()
        self.initial = termios.tcgetattr(self.slave)
        self.screen = b""

    def settings(self):
        return termios.tcgetattr(self.slave)

    def type(self, data):
        os.write(self.master, data)

    def pump(self, timeout):
        readable, _, _ = select.select([self.master], [], [], timeout)
        if readable:
            try:
                self.screen += os.read(self.master, 65536)
            except OSError:
                pass

    def close(self):
        # Once only: a second close could hit a descriptor opened since.
        for fd in (self.master, self.slave):
            if fd >= 0:
                try:
                    os.close(fd)
                except OSError:
                    pass
        self.master = self.slave = -1


def _controlling_terminal():
    # A session of its own with the terminal as controlling terminal, so that
    # Ctrl+C typed on it reaches the program as SIGINT.
    os.setsid()
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)


class Run:
    """One run of the receiver on a terminal."""

    def __init__(self, args, cwd, terminal, stderr_pipe=False, env=None):
        self.terminal = terminal
        self.process = subprocess.Popen(
            [ZENDREL] + list(args), cwd=cwd,
            stdin=terminal.slave, stdout=terminal.slave,
            stderr=subprocess.PIPE if stderr_pipe else terminal.slave,
            preexec_fn=_controlling_terminal, env=env)
        self.stderr = b""

    def wait_for_screen(self, pattern, timeout=10):
        """Reads the screen until pattern (bytes regex) appears."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if re.search(pattern, self.terminal.screen):
                return True
            self.terminal.pump(0.05)
        raise AssertionError("screen never showed %r; it has %r" % (pattern, self.terminal.screen))

    def wait_port_open(self, device, timeout=10):
        """Waits until the receiver holds the device open and its receive
        loop runs, so that what the device sends from now on is read."""
        end = time.monotonic() + timeout
        self.wait_port_held(device, timeout)
        self.wait_until(lambda: in_key_mode(self.terminal), "the receive loop", end)

    def wait_port_held(self, device, timeout=10):
        """Waits until the receiver holds the device open (it may still be
        setting the port up)."""
        end = time.monotonic() + timeout
        fd_dir = "/proc/%d/fd" % self.process.pid
        while time.monotonic() < end:
            self.terminal.pump(0.02)
            try:
                if any(os.readlink(os.path.join(fd_dir, fd)) == device.path
                       for fd in os.listdir(fd_dir)):
                    break
            except OSError:
                pass
            if self.process.poll() is not None:
                raise AssertionError("receiver ended with %d before opening the port; screen %r"
                                     % (self.process.returncode, self.terminal.screen))
        else:
            raise AssertionError("receiver never opened " + device.path)

    def wait_until_pausing(self, timeout=10):
        """Waits until the receive loop sleeps between two looks at the port."""
        self.wait_until(lambda: main_thread_pausing(self.process.pid), "the receive loop's pause",
                        time.monotonic() + timeout)

    def wait_until(self, condition, what, end):
        while not condition():
            if self.process.poll() is not None:
                raise AssertionError("receiver ended with %d before %s; screen %r"
                                     % (self.process.returncode, what, self.terminal.screen))
            if time.monotonic() > end:
                raise AssertionError("gave up waiting for %s; screen %r" % (what, self.terminal.screen))
            self.terminal.pump(0.02)

    def finish(self, timeout=10):
        """Waits for the end of the run and returns its exit status."""
        end = time.monotonic() + timeout
        while self.process.poll() is None:
            if time.monotonic() > end:
                self.process.kill()
                self.process.wait()
                raise AssertionError("receiver did not end; screen %r" % self.terminal.screen)
            self.terminal.pump(0.02)
        self.terminal.pump(0.05)
        while True:
            before = len(self.terminal.screen)
            self.terminal.pump(0)
            if len(self.terminal.screen) == before:
                break
        if self.process.stderr is not None:
            self.stderr = self.process.stderr.read()
            self.process.stderr.close()
        return self.process.returncode

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        if self.process.stderr is not None:
            self.process.stderr.close()


class Workspace:
    """A temporary working folder with an INI file writer."""

    def __init__(self):
        self.path = tempfile.mkdtemp(prefix="zendrel-e2e-")

    def write(self, name, text):
        full = os.path.join(self.path, name)
        with open(full, "wb") as f:
            f.write(text if isinstance(text, bytes) else text.encode())
        return full

    def read(self, name):
        with open(os.path.join(self.path, name), "rb") as f:
            return f.read()

    def exists(self, name):
        return os.path.exists(os.path.join(self.path, name))

    def remove(self):
        shutil.rmtree(self.path, ignore_errors=True)


def read_until(fd, wanted, seconds=10.0):
    """Reads fd until the bytes wanted have come; returns all read."""
    data = b""
    deadline = time.monotonic() + seconds
    while wanted not in data:
        left = deadline - time.monotonic()
        if left <= 0:
            raise AssertionError("no %r, got %r" % (wanted, data[-300:]))
        if select.select([fd], [], [], left)[0]:
            chunk = os.read(fd, 65536)
            if not chunk:
                raise AssertionError("output closed before %r: %r" % (wanted, data[-300:]))
            data += chunk
    return data


def ini(**keys):
    return "".join("%s=%s\r\n" % (k, v) for k, v in keys.items())


def start_simulator(*args):
    """Starts the instrument simulator; returns (process, device path)."""
    process = subprocess.Popen([SIMULATOR] + list(args), stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE)
    path = process.stdout.readline().decode().strip()
    if not path:
        process.kill()
        raise AssertionError("simulator printed no device path")
    return process, path


def stop_simulator(process):
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
    for stream in (process.stdout, process.stderr):
        if stream:
            stream.close()
    return process.returncode
