"""The receiver under a file-size limit (`ulimit -f`, RLIMIT_FSIZE) reached
mid-stream: the run ends with 61 and its lines, the log holds only whole
records, and the terminal is left as it was found. Needs no root, unlike a
small full file system."""

import fcntl
import os
import re
import resource
import subprocess
import termios
import unittest

from exit_status import kExitLogWriteFailed
from zendrel_harness import ZENDREL, Device, Run, Terminal, Workspace, ini

EOL = b"\r\r\n"  # CR LF from the receiver, the terminal's ONLCR adds a CR
LIMIT = 1000  # bytes; not a multiple of the record length
RECORD = b"00042 21.5\r\n"


def limited_child():
    """The child's own session on the terminal, and the file-size limit.
    SIGXFSZ keeps its default action (subprocess restores it), as after
    `ulimit -f` in a shell: the receiver must ignore it itself, so that the
    write past the limit fails with EFBIG instead of killing it."""
    os.setsid()
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)
    resource.setrlimit(resource.RLIMIT_FSIZE, (LIMIT, LIMIT))


class LimitedRun(Run):
    def __init__(self, args, cwd, terminal):
        self.terminal = terminal
        self.process = subprocess.Popen([ZENDREL] + list(args), cwd=cwd, stdin=terminal.slave,
                                        stdout=terminal.slave, stderr=terminal.slave,
                                        preexec_fn=limited_child)
        self.stderr = b""


class FileSizeLimitTest(unittest.TestCase):
    def setUp(self):
        self.work = Workspace()
        self.terminal = Terminal()
        self.device = Device()
        self.run = None

    def tearDown(self):
        if self.run is not None:
            self.run.kill()
        self.device.close()
        self.terminal.close()
        self.work.remove()

    def test_limit_reached_mid_stream_ends_with_61_and_whole_records(self):
        self.work.write("Zendrel.ini", ini(PORTSTR=self.device.portstr(), FILESTR="log.txt"))
        self.run = LimitedRun([], self.work.path, self.terminal)
        self.run.wait_port_open(self.device)
        self.device.send(RECORD * 200)
        status = self.run.finish()
        screen = self.terminal.screen
        self.assertEqual(status, kExitLogWriteFailed, screen)
        self.assertIn(b"***Error*** writting file: log.txt" + EOL + b"Error reported was: 3" + EOL +
                      b"***ERROR*** exit, ExitCode: 61" + EOL, screen)
        self.assertNotIn(b"cut record", screen)
        log = self.work.read("log.txt")
        whole = LIMIT // len(RECORD)
        # The record that crossed the limit was taken out again, and the
        # closing line did not fit in what was left: no part of either.
        self.assertEqual(log, RECORD * whole)
        self.assertEqual(self.terminal.settings(), self.terminal.initial)
        self.assertEqual(len(re.findall(rb"00042 21\.5" + EOL, screen)), whole + 1)


if __name__ == "__main__":
    unittest.main()
