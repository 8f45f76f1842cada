"""A serial port that goes away and comes back, as a USB adapter unplugged
and plugged in again: the receiver names its device through a symbolic link
(as /dev/serial/by-id names an adapter), the test closes the first
pseudo-terminal and then points the link at a second one."""

import os
import re
import sys
import time
import unittest

from exit_status import kExitKeyPressed
from zendrel_harness import (DATE, TIME, Device, Run, Terminal, Workspace, closing_line, ini,
                             unread_bytes)

EOL = b"\r\r\n"  # CR LF from the receiver, the terminal's ONLCR adds a CR
IDLE_SECONDS = 3.0
# Idle costs about 0.1% of a core; a busy loop would take all of it. The bound
# only tells the two apart on a loaded machine.
CPU_BOUND = 0.05 * IDLE_SECONDS


def cpu_seconds(pid):
    with open("/proc/%d/schedstat" % pid) as f:
        return int(f.read().split()[0]) / 1e9


class PortReturnTest(unittest.TestCase):
    def setUp(self):
        self.work = Workspace()
        self.terminal = Terminal()
        self.devices = [Device()]
        self.link = os.path.join(self.work.path, "by-id-adapter")
        os.symlink(self.devices[0].path, self.link)
        self.portstr = "%s:9600,N,8,1,CS0,DS0,CD0" % self.link
        self.work.write("Zendrel.ini", ini(PORTSTR=self.portstr, FILESTR="run.log"))
        self.run_ = Run([], self.work.path, self.terminal)
        self.run_.wait_port_open(self.devices[0])

    def tearDown(self):
        self.run_.kill()
        for device in self.devices:
            device.close()
        self.terminal.close()
        self.work.remove()

    def lose_port(self):
        # As udev does on unplugging: the device goes, then its by-id link.
        # (The pseudo-terminal's number may soon be another test's.)
        self.devices[0].close()
        os.unlink(self.link)
        self.run_.wait_for_screen(b"Port lost at ")

    def plug_in_again(self):
        device = Device()
        self.devices.append(device)
        os.symlink(device.path, self.link)
        return device

    def test_lines_from_the_replugged_device_are_logged(self):
        pid = self.run_.process.pid
        self.devices[0].send(b"before\r12.")
        self.run_.wait_for_screen(b"before" + EOL)
        self.devices[0].wait_until_read()
        self.lose_port()

        used = cpu_seconds(pid)
        end = time.monotonic() + IDLE_SECONDS
        while time.monotonic() < end:
            self.terminal.pump(0.1)
        used = cpu_seconds(pid) - used
        print("\nCPU while the port is gone: %.4f s over %.0f s (%.3f%% of one core)"
              % (used, IDLE_SECONDS, used / IDLE_SECONDS * 100), file=sys.stderr)
        self.assertLess(used, CPU_BOUND)

        # Keys answer while the port is gone.
        self.terminal.type(b"?")
        self.run_.wait_for_screen(b"Press '\\?' or '/' to redispaly this message")

        device = self.plug_in_again()
        self.run_.wait_for_screen(b"Port back at ", timeout=5)
        device.send(b"5\rafter\r")
        self.run_.wait_for_screen(b"after" + EOL)
        self.terminal.type(b"\x1b")
        self.assertEqual(50, self.run_.finish(), self.terminal.screen)
        self.assertEqual(self.terminal.settings(), self.terminal.initial)

        port = re.escape(self.portstr.encode())
        screen = self.terminal.screen
        self.assertRegex(screen, b"before" + EOL + b"Port lost at " + TIME + b" on " + DATE + b": "
                         + port + b" \\(trying again every second; unfinished line not logged: "
                         b"\"12\\.\"\\)" + EOL)
        self.assertRegex(screen, b"Port back at " + TIME + b" on " + DATE + b": " + port + EOL
                         + b"5" + EOL + b"after" + EOL)
        self.assertEqual(1, screen.count(b"Port lost"), screen)
        self.assertEqual(1, screen.count(b"Port back"), screen)
        self.assertTrue(screen.endswith(b"Normal exit, User pressed exit key" + EOL), screen)
        # The cut "12." is in no record, and joins nothing.
        self.assertRegex(self.work.read("run.log"), b"^before\r\n5\r\nafter\r\n"
                         + closing_line(kExitKeyPressed) + b"$")

    def test_ctrl_c_while_the_port_is_gone(self):
        self.lose_port()
        self.terminal.type(b"\x03")
        self.assertEqual(9, self.run_.finish(), self.terminal.screen)
        self.assertEqual(self.terminal.settings(), self.terminal.initial)


class PseudoTerminalPortTest(unittest.TestCase):
    """A port named by a pseudo-terminal itself: once it closes, its number
    goes to the next terminal that is opened, which is not the device."""

    # Long enough for two reopen attempts of a port that can return.
    ATTEMPT_SECONDS = 2.5

    def setUp(self):
        self.work = Workspace()
        self.terminal = Terminal()
        self.device = Device()
        self.others = []
        self.portstr = self.device.portstr()
        self.work.write("Zendrel.ini", ini(PORTSTR=self.portstr, FILESTR="run.log"))
        self.run_ = Run([], self.work.path, self.terminal)
        self.run_.wait_port_open(self.device)

    def tearDown(self):
        self.run_.kill()
        for device in [self.device] + self.others:
            device.close()
        self.terminal.close()
        self.work.remove()

    def terminal_with_the_old_number(self, path):
        """Opens pseudo-terminals until the system hands out path again."""
        for _ in range(64):
            other = Device()
            self.others.append(other)
            if other.path == path:
                return other
        self.skipTest("the system did not give %s out again" % path)

    def test_the_next_terminal_with_its_number_is_left_alone(self):
        path = self.device.path
        self.device.send(b"before\r")
        self.run_.wait_for_screen(b"before" + EOL)
        self.device.close()
        self.run_.wait_for_screen(b"Port lost at ")
        other = self.terminal_with_the_old_number(path)
        other.send(b"password typed after sudo\r")
        end = time.monotonic() + self.ATTEMPT_SECONDS
        while time.monotonic() < end:
            self.terminal.pump(0.1)
        self.assertNotIn(b"Port back", self.terminal.screen)
        # Its input was never taken, nor its settings changed.
        self.assertEqual(unread_bytes(other.slave), len(b"password typed after sudo\r"))
        self.terminal.type(b"\x1b")
        self.assertEqual(kExitKeyPressed, self.run_.finish(), self.terminal.screen)
        self.assertRegex(self.terminal.screen, b"Port lost at " + TIME + b" on " + DATE + b": "
                         + re.escape(self.portstr.encode())
                         + b" \\(a pseudo-terminal does not come back\\)" + EOL)
        self.assertNotIn(b"password", self.terminal.screen)
        self.assertRegex(self.work.read("run.log"), b"^before\r\n" + closing_line(50) + b"$")

if __name__ == "__main__":
    unittest.main()
