"""The serial layer on a pseudo-terminal standing in for the device.

The probe program opens the slave side through the port string, as the
receiver would; the test plays the device on the master side.
"""

import os
import select
import time
import unittest

from probe_client import Probe

PROBE = os.path.join(os.environ.get("ZENDREL_TESTS_BIN", "build/tests"), "serial_probe")
QUIET = "9600,N,8,1,CS0,DS0,CD0"


class SerialOnPtyTest(unittest.TestCase):
    def setUp(self):
        self.master, slave = os.openpty()
        self.slave_path = os.ttyname(slave)
        os.close(slave)
        self.master_open = True
        self.probes = []

    def tearDown(self):
        for p in self.probes:
            p.close()
        if self.master_open:
            os.close(self.master)

    def probe(self):
        p = Probe([PROBE])
        self.probes.append(p)
        return p

    def wait_for_byte(self, probe, number=2, timeout=5.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            answer = probe.cmd("atend %d" % number)
            if answer[1] == "0":
                return
            self.assertEqual(["atend", "1", "0"], answer)
            time.sleep(0.005)
        self.fail("no byte arrived")

    def test_bytes_arrive_one_at_a_time_unaltered(self):
        p = self.probe()
        self.assertEqual(["open", "0"], p.cmd("open 2 %s:%s" % (self.slave_path, QUIET)))
        self.assertEqual(["atend", "1", "0"], p.cmd("atend 2"))
        os.write(self.master, b"A")
        self.wait_for_byte(p)
        self.assertEqual(["atend", "0", "0"], p.cmd("atend 2"))
        self.assertEqual(["get", "0", "1", "65"], p.cmd("get 2"))
        self.assertEqual(["atend", "1", "0"], p.cmd("atend 2"))

        sent = bytes(range(256))
        os.write(self.master, sent)
        self.assertEqual(sent, p.take_bytes(2, len(sent), timeout=10))
        self.assertEqual(["atend", "1", "0"], p.cmd("atend 2"))
        self.assertEqual(["close", "0"], p.cmd("close 2"))
        self.assertEqual(["close", "1"], p.cmd("close 2"))

    def test_line_settings_the_device_accepts_and_refuses(self):
        p = self.probe()
        for port_string, want in [
            ("250000,N,8,1", "0"),  # not a standard rate
            ("110,M,5,", "0"),      # mark parity, one and a half stop bits
            ("1200,S,7,2,RS,DT,ASC,PE", "0"),
            ("9600,N,8,1.5", "1"),  # one and a half needs 5 data bits
            ("9600,N,9,1", "1"),
        ]:
            answer = p.cmd("open 2 %s:%s,CS0,DS0,CD0" % (self.slave_path, port_string))
            self.assertEqual(["open", want], answer, port_string)
            if want == "0":
                self.assertEqual(["close", "0"], p.cmd("close 2"))

    def test_written_bytes_reach_the_device(self):
        p = self.probe()
        self.assertEqual(["open", "0"], p.cmd("open 2 %s:%s" % (self.slave_path, QUIET)))
        self.assertEqual(["put", "0"], p.cmd("put 2 hello"))
        got = b""
        deadline = time.monotonic() + 5
        while len(got) < 5 and time.monotonic() < deadline:
            if select.select([self.master], [], [], 0.5)[0]:
                got += os.read(self.master, 100)
        self.assertEqual(b"hello", got)

    def test_a_missing_device_gives_2(self):
        p = self.probe()
        self.assertEqual(["open", "2"], p.cmd("open 2 /nonexistent/tty0:%s" % QUIET))
        self.assertEqual("-1", p.cmd("atend 2")[1])

    def test_a_port_in_use_gives_2_from_this_and_another_process(self):
        first, second = self.probe(), self.probe()
        port_string = "%s:%s" % (self.slave_path, QUIET)
        self.assertEqual(["open", "0"], first.cmd("open 2 " + port_string))
        self.assertEqual(["open", "2"], first.cmd("open 3 " + port_string))
        self.assertEqual(["open", "2"], second.cmd("open 2 " + port_string))
        self.assertEqual(["close", "0"], first.cmd("close 2"))
        self.assertEqual(["open", "0"], second.cmd("open 2 " + port_string))

    def test_default_dsr_wait_fails_after_a_second_and_releases_the_port(self):
        p = self.probe()
        start = time.monotonic()
        self.assertEqual(["open", "1"], p.cmd("open 2 %s:9600,N,8,1" % self.slave_path))
        elapsed = time.monotonic() - start
        self.assertGreaterEqual(elapsed, 1.0)
        self.assertLess(elapsed, 5.0)
        self.assertEqual(["open", "0"], p.cmd("open 2 %s:%s" % (self.slave_path, QUIET)))

    def test_a_hung_up_device_answers_minus_one_without_blocking(self):
        p = self.probe()
        self.assertEqual(["open", "0"], p.cmd("open 2 %s:%s" % (self.slave_path, QUIET)))
        self.assertEqual(["atend", "1", "0"], p.cmd("atend 2"))
        os.close(self.master)
        self.master_open = False
        self.assertEqual(["atend", "-1", "1"], p.cmd("atend 2", timeout=2.0))
        self.assertEqual(["atend", "-1", "1"], p.cmd("atend 2", timeout=2.0))
        self.assertEqual(["close", "0"], p.cmd("close 2"))


if __name__ == "__main__":
    unittest.main()
