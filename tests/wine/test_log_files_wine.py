"""The Windows receiver's log files under Wine: a log rotator renames the
log while the receiver writes it, and a long log name means the file that
the same name would mean if it were short.

Run by the Windows tree's CTest with WINEPREFIX, WINEDEBUG and
WINEDLLOVERRIDES set and the Wine server already running.
"""

import os
import shutil
import subprocess
import tempfile
import time
import unittest

from test_receiver_wine import DATE, PORT, TIME, ZENDREL, map_com_port
from zendrel_harness import Device


@unittest.skipUnless(os.environ.get("WINEPREFIX"), "needs the Wine prefix of the build tree")
class WineLogFiles(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="zendrel-wine-")
        self.device = Device()
        map_com_port(self.device.path)
        self.process = None

    def tearDown(self):
        if self.process is not None and self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.device.close()
        shutil.rmtree(self.work, ignore_errors=True)

    def start(self, filestr):
        with open(os.path.join(self.work, "Zendrel.ini"), "w", newline="") as f:
            f.write("PORTSTR=%s:9600,N,8,1,CS0,DS0,CD0\r\nFILESTR=%s\r\n" % (PORT, filestr))
        self.process = subprocess.Popen(["wine", ZENDREL], cwd=self.work, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)

    def read(self, name):
        with open(os.path.join(self.work, name), "rb") as f:
            return f.read()

    def wait_for_file(self, name, content, timeout=60):
        end = time.monotonic() + timeout
        while not (os.path.exists(os.path.join(self.work, name)) and self.read(name) == content):
            self.assertLess(time.monotonic(), end, "%s never held %r" % (name, content))
            time.sleep(0.05)

    def end_with_eot(self):
        self.device.send(b"\x04")
        out, _ = self.process.communicate(timeout=60)
        self.assertEqual(self.process.returncode, 51, out)

    def test_a_rotator_renames_the_log_while_the_receiver_writes_it(self):
        self.start("run.log")
        self.device.send(b"before\r\n")
        self.wait_for_file("run.log", b"before\r\n")
        # A Windows program renames it, through the system's sharing rules.
        renamed = subprocess.run(["wine", "cmd", "/c", "ren", "run.log", "run.1.log"], cwd=self.work,
                                 stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT, timeout=60)
        self.assertEqual(renamed.returncode, 0, renamed.stdout)
        self.assertFalse(os.path.exists(os.path.join(self.work, "run.log")), renamed.stdout)
        self.device.send(b"after\r\n")
        self.wait_for_file("run.1.log", b"before\r\nafter\r\n")
        self.end_with_eot()
        self.assertRegex(self.read("run.1.log"), rb"^before\r\nafter\r\nExit Code: 51 at " + TIME
                         + b" on " + DATE + b"\r\n$")
        self.assertFalse(os.path.exists(os.path.join(self.work, "run.log")))

    def test_a_long_log_name_drops_trailing_dots_and_spaces_as_a_short_one(self):
        folder = "/".join(["long-folder-%02d" % i for i in range(20)])
        os.makedirs(os.path.join(self.work, folder, "sub"))
        self.start(folder + "/sub/../run.log. .")
        self.device.send(b"12.5\r\n")
        self.wait_for_file(folder + "/run.log", b"12.5\r\n")
        self.end_with_eot()
        self.assertEqual(sorted(os.listdir(os.path.join(self.work, folder))), ["run.log", "sub"])


if __name__ == "__main__":
    unittest.main()
