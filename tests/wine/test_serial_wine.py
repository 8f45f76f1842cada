"""The Win32 serial layer under Wine, with a pseudo-terminal as COM12.

The caller has exported WINEPREFIX and started the Wine server. Wine's mount
manager turns HKLM\\Software\\Wine\\Ports into the dosdevices links only when
Wine's services start, so besides registering the port the link is pointed
at this run's pseudo-terminal directly.
"""

import os
import subprocess
import termios
import time
import unittest

from probe_client import Probe

PROBE = os.path.join(os.environ.get("ZENDREL_TESTS_BIN", "build-windows/tests"), "serial_probe.exe")
PORTS_KEY = r"HKLM\Software\Wine\Ports"


def wine(*args):
    return subprocess.run(["wine"] + list(args), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL, timeout=60).returncode


@unittest.skipUnless(os.environ.get("WINEPREFIX"), "needs the Wine prefix of the build tree")
class SerialUnderWineTest(unittest.TestCase):
    def setUp(self):
        self.master, slave = os.openpty()
        slave_path = os.ttyname(slave)
        os.close(slave)
        dosdevices = os.path.join(os.environ["WINEPREFIX"], "dosdevices")
        self.links = {}
        for name, target in (("com12", slave_path), ("com13", "/nonexistent/ttyZ9")):
            link = os.path.join(dosdevices, name)
            self.links[link] = os.readlink(link) if os.path.islink(link) else None
            if os.path.lexists(link):
                os.unlink(link)
            os.symlink(target, link)
        self.assertEqual(0, wine("reg", "add", PORTS_KEY, "/v", "COM12", "/t", "REG_SZ", "/d", slave_path,
                                 "/f"))
        self.probe = Probe(["wine", PROBE], timeout=30.0)

    def tearDown(self):
        self.probe.close()
        os.close(self.master)
        for link, previous in self.links.items():
            if os.path.lexists(link):
                os.unlink(link)
            if previous is not None:
                os.symlink(previous, link)
        wine("reg", "delete", PORTS_KEY, "/v", "COM12", "/f")

    def test_bytes_arrive_one_at_a_time_unaltered(self):
        p = self.probe
        self.assertEqual(["open", "0"], p.cmd("open 2 COM12:9600,N,8,1,CS0,DS0,CD0"))
        self.assertEqual(["atend", "1", "0"], p.cmd("atend 2"))
        sent = bytes(range(256))
        os.write(self.master, sent)
        self.assertEqual(sent, p.take_bytes(2, len(sent), timeout=60))
        self.assertEqual(["atend", "1", "0"], p.cmd("atend 2"))
        self.assertEqual(["close", "0"], p.cmd("close 2"))
        self.assertEqual(["close", "1"], p.cmd("close 2"))

    def test_each_parity_word_reaches_the_line(self):
        # A pseudo-terminal keeps no PARENB, so even and none look alike
        # here; odd, mark and space keep the flags that tell them apart.
        cmspar = getattr(termios, "CMSPAR", 0o10000000000)
        for word, flags in [("N", 0), ("E", 0), ("O", termios.PARODD), ("S", cmspar),
                            ("M", cmspar | termios.PARODD)]:
            with self.subTest(parity=word):
                self.assertEqual(["open", "0"], self.probe.cmd("open 2 COM12:9600,%s,8,1,CS0,DS0,CD0" % word))
                cflag = termios.tcgetattr(self.master)[2]
                self.assertEqual(["close", "0"], self.probe.cmd("close 2"))
                self.assertEqual(flags, cflag & (termios.PARODD | cmspar))

    def test_missing_port_gives_2(self):
        self.assertEqual(["open", "2"], self.probe.cmd("open 2 COM13:9600,N,8,1,CS0,DS0,CD0"))

    def test_modem_lines_of_a_pseudo_terminal_are_never_on(self):
        start = time.monotonic()
        self.assertEqual(["open", "1"], self.probe.cmd("open 2 COM12:9600,N,8,1"))
        self.assertGreaterEqual(time.monotonic() - start, 1.0)
        self.assertEqual(["open", "0"], self.probe.cmd("open 2 COM12:9600,N,8,1,DS0"))


if __name__ == "__main__":
    unittest.main()
