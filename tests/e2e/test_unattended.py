"""The receiver with nobody at its terminal: a background job of an
interactive shell, a parent that ignores the hang-up (nohup), closed
standard descriptors, and the signals that end a process by their default
action. Each run reads a pseudo-terminal as its serial port."""

import fcntl
import os
import re
import resource
import select
import signal
import subprocess
import termios
import time
import unittest

from exit_status import kExitEotReceived, kExitKeyPressed
from zendrel_harness import ZENDREL, Device, Terminal, Workspace, closing_line, in_key_mode, ini

# ASan builds run several times slower; every wait below is for a condition,
# and this is only how long to wait before calling the run stuck.
PATIENCE = 30.0


def wait_for(condition, what, timeout=PATIENCE, pump=None):
    deadline = time.monotonic() + timeout
    while True:
        if pump:
            pump(0.02)
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("gave up waiting for " + what)
        if not pump:
            time.sleep(0.01)


def holds_open(pid, path):
    fd_dir = "/proc/%d/fd" % pid
    try:
        return any(os.readlink(os.path.join(fd_dir, fd)) == path for fd in os.listdir(fd_dir))
    except OSError:
        return False


def process_state(pid):
    """The process's state letter; "gone" once it has been reaped."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0]
    except (FileNotFoundError, ProcessLookupError):
        return "gone"


def controlling_terminal():
    os.setsid()
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)


class UnattendedCase(unittest.TestCase):
    def setUp(self):
        self.work = Workspace()
        self.device = Device()
        self.terminal = Terminal()
        self.processes = []
        self.work.write("lab.ini", ini(PORTSTR=self.device.portstr(), FILESTR="run.log"))

    def tearDown(self):
        for p in self.processes:
            if p.poll() is None:
                p.kill()
                p.wait()
            for stream in (p.stdout, p.stderr):
                if stream:
                    stream.close()
        self.device.close()
        self.terminal.close()
        self.work.remove()

    def spawn(self, args, **kwargs):
        p = subprocess.Popen(args, cwd=self.work.path, **kwargs)
        self.processes.append(p)
        return p

    def log(self):
        return self.work.read("run.log") if self.work.exists("run.log") else b""

    def wait_for_log(self, data):
        wait_for(lambda: data in self.log(), "%r in the log; it has %r" % (data, self.log()),
                 pump=self.terminal.pump)

    def on_terminal(self, preexec=None):
        """The receiver on the test's terminal, as its controlling terminal."""
        def prepare():
            controlling_terminal()
            resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
            if preexec:
                preexec()
        t = self.terminal.slave
        run = self.spawn([ZENDREL, "lab.ini"], stdin=t, stdout=t, stderr=subprocess.PIPE,
                         preexec_fn=prepare)
        wait_for(lambda: holds_open(run.pid, self.device.path), "the port to be open",
                 pump=self.terminal.pump)
        wait_for(lambda: in_key_mode(self.terminal), "key mode", pump=self.terminal.pump)
        return run

    def finish(self, run):
        wait_for(lambda: run.poll() is not None, "the end of the run", pump=self.terminal.pump)
        err = run.stderr.read() if run.stderr else b""
        return run.returncode, err


class BackgroundJob(UnattendedCase):
    """Zendrel lab.ini > out.txt &, in a shell with job control, then fg."""

    def setUp(self):
        super().setUp()
        env = dict(os.environ, PS1="$ ", TERM="dumb", INPUTRC="/dev/null", HISTFILE="/dev/null",
                   HOME=self.work.path)
        t = self.terminal.slave
        self.shell = self.spawn(["bash", "--norc", "--noprofile", "-i"], stdin=t, stdout=t,
                                stderr=t, preexec_fn=controlling_terminal, env=env)
        self.seen = 0
        self.command("set -m; echo R$((6*7))Y", rb"R42Y")

    def command(self, line, pattern):
        """Types a line into the shell and waits for pattern in what follows."""
        start = len(self.terminal.screen)
        self.terminal.type(line.encode() + b"\n")
        found = wait_for(lambda: re.search(pattern, self.terminal.screen[start:]),
                         "%r after %r; screen %r" % (pattern, line, self.terminal.screen),
                         pump=self.terminal.pump)
        return found.group(1) if found.groups() else None

    def shell_mode(self):
        return self.command('echo "S=$(stty -g)=S"', rb"S=([0-9a-f:]+)=S")

    def test_background_job_logs_and_reads_escape_after_fg(self):
        mode_before = self.shell_mode()
        pid = int(self.command("%s lab.ini > out.txt 2>&1 & echo \"P=$!=P\"" % ZENDREL,
                               rb"P=(\d+)=P"))
        wait_for(lambda: holds_open(pid, self.device.path), "the port to be open",
                 pump=self.terminal.pump)
        # Before, the first key poll changed the terminal from the background
        # and the kernel stopped the job.
        self.device.send(b"sent in the background\r\n")
        self.wait_for_log(b"sent in the background\r\n")
        self.assertNotIn(process_state(pid), "Tt")
        self.assertFalse(in_key_mode(self.terminal))

        self.terminal.type(b"fg\n")
        wait_for(lambda: in_key_mode(self.terminal), "key mode after fg", pump=self.terminal.pump)
        self.device.send(b"sent in the foreground\r\n")
        self.wait_for_log(b"sent in the foreground\r\n")
        self.terminal.type(b"\x1b")
        # Typed only once the job is gone, or the receiver reads it too.
        wait_for(lambda: not os.path.exists("/proc/%d" % pid) or process_state(pid) in ("Z", "gone"),
                 "the end of the job", pump=self.terminal.pump)
        status = self.command('echo "X=$?=X"', rb"X=(\d+)=X")
        self.assertEqual(status, b"50", self.terminal.screen)
        self.assertRegex(self.log(), b"^sent in the background\r\nsent in the foreground\r\n"
                         + closing_line(kExitKeyPressed) + b"$")
        self.assertEqual(self.shell_mode(), mode_before)
        self.assertTrue(self.work.read("out.txt").endswith(b"Normal exit, User pressed exit key\r\n"))


class Unattended(UnattendedCase):
    def test_signals_ignored_at_start_stay_ignored(self):
        # nohup ignores SIGHUP, a non-interactive shell's & SIGINT and SIGQUIT.
        def ignore():
            for sig in (signal.SIGHUP, signal.SIGINT, signal.SIGQUIT):
                signal.signal(sig, signal.SIG_IGN)

        run = self.on_terminal(ignore)
        for sig in (signal.SIGHUP, signal.SIGINT, signal.SIGQUIT):
            run.send_signal(sig)
        # An ignored signal is dropped as it is sent: a line sent afterwards
        # is logged by a receiver that is still running.
        self.device.send(b"after the hang-up\r\n")
        self.wait_for_log(b"after the hang-up\r\n")
        self.assertIsNone(run.poll())
        self.terminal.type(b"\x1b")
        status, err = self.finish(run)
        self.assertEqual((status, err), (kExitKeyPressed, b""))
        self.assertRegex(self.log(), b"^after the hang-up\r\n" + closing_line(kExitKeyPressed) + b"$")
        self.assertEqual(self.terminal.settings(), self.terminal.initial)

    def test_closed_standard_input_and_output(self):
        # Before, the port became descriptor 0 (the key reader ate its bytes)
        # and the log descriptor 1 (console lines went into it).
        def close_them():
            os.close(0)
            os.close(1)

        run = self.spawn([ZENDREL, "lab.ini"], stdin=subprocess.DEVNULL,
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, preexec_fn=close_them)
        wait_for(lambda: holds_open(run.pid, self.device.path), "the port to be open")
        for fd in (0, 1):
            self.assertEqual(os.readlink("/proc/%d/fd/%d" % (run.pid, fd)), "/dev/null")
        self.device.send(b"12.5\r\n\x1b13.0\r\n\x04")
        status, err = self.finish(run)
        self.assertEqual((status, err), (kExitEotReceived, b""))
        self.assertRegex(self.log(), b"^12\\.5\r\n13\\.0\r\n" + closing_line(kExitEotReceived) + b"$")
        ready, _, _ = select.select([self.device.master], [], [], 0)
        self.assertEqual(ready, [], "bytes were written to the device")

    def test_signals_with_a_default_end_restore_the_terminal(self):
        for sig in (signal.SIGQUIT, signal.SIGUSR1, signal.SIGUSR2, signal.SIGALRM):
            with self.subTest(signal=sig.name):
                run = self.on_terminal()
                self.device.send(b"a reading\r\n")
                self.wait_for_log(b"a reading\r\n")
                self.assertNotEqual(self.terminal.settings(), self.terminal.initial)
                run.send_signal(sig)
                status, err = self.finish(run)
                self.assertEqual(status, -sig)
                self.assertEqual(err, b"")
                self.assertEqual(self.terminal.settings(), self.terminal.initial)
                self.assertEqual(self.log(), b"a reading\r\n")
                os.remove(os.path.join(self.work.path, "run.log"))


if __name__ == "__main__":
    unittest.main()
