"""The Windows receiver under Wine with a COM port that goes away and comes
back: COM12 is a pseudo-terminal that the test closes (ClearCommError then
fails, as after a USB adapter's removal) and then maps to a second one.

Run by the Windows tree's CTest with WINEPREFIX, WINEDEBUG and
WINEDLLOVERRIDES set and the Wine server already running.
"""

import os
import re
import select
import shutil
import subprocess
import tempfile
import time
import unittest

from test_receiver_wine import DATE, PORT, TIME, ZENDREL, map_com_port
from zendrel_harness import Device


@unittest.skipUnless(os.environ.get("WINEPREFIX"), "needs the Wine prefix of the build tree")
class WinePortReturn(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="zendrel-wine-")
        self.devices = []
        self.out = b""
        self.process = None

    def tearDown(self):
        if self.process is not None and self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        for device in self.devices:
            device.close()
        shutil.rmtree(self.work, ignore_errors=True)

    def plug_in(self):
        device = Device()
        self.devices.append(device)
        map_com_port(device.path)
        return device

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
        first = self.plug_in()
        portstr = "%s:9600,N,8,1,CS0,DS0,CD0" % PORT
        with open(os.path.join(self.work, "Zendrel.ini"), "w", newline="") as f:
            f.write("PORTSTR=%s\r\nFILESTR=run.log\r\n" % portstr)
        self.process = subprocess.Popen(["wine", ZENDREL], cwd=self.work, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        first.send(b"before\r12.")
        self.wait_for_output(b"before\r\n")
        first.wait_until_read()
        # Gone: the device closed and its mapping removed.
        first.close()
        os.unlink(os.path.join(os.environ["WINEPREFIX"], "dosdevices", PORT.lower()))
        self.wait_for_output(b"Port lost at ")

        second = self.plug_in()
        self.wait_for_output(b"Port back at ")
        second.send(b"after\r\x04")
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


    def test_console_lines_reach_a_file_while_the_port_is_gone(self):
        # Standard output a file, the keyboard a terminal of its own: the
        # "Port lost" line and the answer to "?" are in the file while the
        # receiver runs, not only once it has ended.
        first = self.plug_in()
        portstr = "%s:9600,N,8,1,CS0,DS0,CD0" % PORT
        with open(os.path.join(self.work, "Zendrel.ini"), "w", newline="") as f:
            f.write("PORTSTR=%s\r\nFILESTR=run.log\r\n" % portstr)
        out_path = os.path.join(self.work, "out.txt")
        keyboard, keyboard_slave = os.openpty()
        self.addCleanup(os.close, keyboard)
        with open(out_path, "wb") as out:
            self.process = subprocess.Popen(["wine", ZENDREL], cwd=self.work, stdin=keyboard_slave,
                                            stdout=out, stderr=subprocess.DEVNULL)
        os.close(keyboard_slave)

        def wait_in_file(pattern, timeout=60):
            end = time.monotonic() + timeout
            while time.monotonic() < end:
                with open(out_path, "rb") as f:
                    text = f.read()
                if re.search(pattern, text):
                    return text
                if self.process.poll() is not None:
                    break
                time.sleep(0.05)
            raise AssertionError("the file never showed %r while the receiver ran; it has %r"
                                 % (pattern, text))

        first.send(b"before\r")
        wait_in_file(b"before\r\n")
        first.wait_until_read()
        first.close()
        os.unlink(os.path.join(os.environ["WINEPREFIX"], "dosdevices", PORT.lower()))
        wait_in_file(b"Port lost at ")
        os.write(keyboard, b"?")
        wait_in_file(b"Port lost at .*\r\n(?s:.*)redispaly this message")
        self.assertIsNone(self.process.poll())
        second = self.plug_in()
        wait_in_file(b"Port back at ")
        second.send(b"\x04")
        self.assertEqual(51, self.process.wait(timeout=60))
        with open(out_path, "rb") as f:
            self.assertTrue(f.read().endswith(b"Normal exit, EOT recieved in data stream\r\n"))

if __name__ == "__main__":
    unittest.main()
