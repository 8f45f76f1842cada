"""The Windows receiver under Wine with a COM port that goes away and comes
back: COM12 is a pseudo-terminal that the test closes (ClearCommError then
fails, as after a USB adapter's removal) and then maps to a second one.

Run by the Windows tree's CTest with WINEPREFIX, WINEDEBUG and
WINEDLLOVERRIDES set and the Wine server already running.
"""

import fcntl
import os
import re
import select
import shutil
import struct
import subprocess
import tempfile
import termios
import time
import tty
import unittest

from test_receiver_wine import DATE, PORT, TIME, ZENDREL, map_com_port


@unittest.skipUnless(os.environ.get("WINEPREFIX"), "needs the Wine prefix of the build tree")
class WinePortReturn(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="zendrel-wine-")
        self.fds = []
        self.out = b""
        self.process = None

    def tearDown(self):
        if self.process is not None and self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        for fd in self.fds:
            try:
                os.close(fd)
            except OSError:
                pass
        shutil.rmtree(self.work, ignore_errors=True)

    def pty(self):
        master, slave = os.openpty()
        tty.setraw(slave)
        self.fds += [master, slave]
        self.slave = slave
        return master, os.ttyname(slave)

    def wait_until_read(self, timeout=10):
        # The bytes of the device's input queue that the receiver has not
        # taken yet: closing the device before they are read would lose them.
        end = time.monotonic() + timeout
        while struct.unpack("i", fcntl.ioctl(self.slave, termios.FIONREAD, b"\0\0\0\0"))[0]:
            if time.monotonic() > end:
                raise AssertionError("the receiver left bytes unread")
            time.sleep(0.01)

    def wait_for_output(self, pattern, timeout=60):
        fd = self.process.stdout.fileno()
        end = time.monotonic() + timeout
        while not re.search(pattern, self.out):
            left = end - time.monotonic()
            if left <= 0:
                raise AssertionError("output never showed %r; it has %r" % (pattern, self.out))
            if select.select([fd], [], [], min(left, 0.5))[0]:
                chunk = os.read(fd, 65536)
                if not chunk:
                    raise AssertionError("receiver ended; output %r" % self.out)
                self.out += chunk

    def test_records_go_on_after_the_port_comes_back(self):
        first, first_path = self.pty()
        map_com_port(first_path)
        portstr = "%s:9600,N,8,1,CS0,DS0,CD0" % PORT
        with open(os.path.join(self.work, "Zendrel.ini"), "w", newline="") as f:
            f.write("PORTSTR=%s\r\nFILESTR=run.log\r\n" % portstr)
        self.process = subprocess.Popen(["wine", ZENDREL], cwd=self.work, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        os.write(first, b"before\r12.")
        self.wait_for_output(b"before\r\n")
        self.wait_until_read()
        # Gone: the device closed and its mapping removed.
        os.close(first)
        self.fds.remove(first)
        os.unlink(os.path.join(os.environ["WINEPREFIX"], "dosdevices", PORT.lower()))
        self.wait_for_output(b"Port lost at ")

        second, second_path = self.pty()
        map_com_port(second_path)
        self.wait_for_output(b"Port back at ")
        os.write(second, b"after\r\x04")
        out, _ = self.process.communicate(timeout=60)
        out = self.out + out
        self.assertEqual(51, self.process.returncode, out)

        port = re.escape(portstr.encode())
        self.assertRegex(out, b"^before\r\nPort lost at " + TIME + b" on " + DATE + b": " + port
                         + b" \\(trying again every second; unfinished line not logged: \"12\\.\"\\)\r\n"
                         + b"Port back at " + TIME + b" on " + DATE + b": " + port + b"\r\n"
                         + b"after\r\nNormal exit, EOT recieved in data stream\r\n$")
        with open(os.path.join(self.work, "run.log"), "rb") as f:
            self.assertRegex(f.read(), b"^before\r\nafter\r\nExit Code: 51 at " + TIME + b" on " + DATE
                             + b"\r\n$")


if __name__ == "__main__":
    unittest.main()
