"""The Windows receiver under Wine: start-up exits, records through a COM
port that Wine maps to a pseudo-terminal, and the exit key through tmux.

Run by the Windows tree's CTest with WINEPREFIX, WINEDEBUG and
WINEDLLOVERRIDES set and the Wine server already running.
"""

import os
import re
import shutil
import subprocess
import tempfile
import time
import tty
import unittest

from exit_status import (kExitEotReceived, kExitHangup, kExitHelpShown, kExitNoIniFile,
                         kExitNoPortString, kExitPortOpenFailed)
from wine_session import end_session, run_captured, start_desktop, wait_for_session_window

BIN = os.environ.get("ZENDREL_BIN", "")
ZENDREL = os.path.join(BIN, "Zendrel.exe")
PORT = "COM12"

TIME = rb"\d\d:\d\d:\d\d"
DATE = rb"\d\d-\d\d-\d\d\d\d"
EOT_REPORT = b"Normal exit, EOT recieved in data stream\r\n"


def lines(*texts):
    # Wine hands the console output over as written: CR LF line ends.
    return b"".join(t + b"\r\n" for t in texts)


def map_com_port(device_path):
    """Points COM12 at a device: in the registry, as a user would, and in the
    prefix's dosdevices, which is what a running Wine server resolves."""
    subprocess.run(["wine", "reg", "add", "HKLM\\Software\\Wine\\Ports", "/v", PORT,
                    "/t", "REG_SZ", "/d", device_path, "/f"],
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=True, timeout=120)
    link = os.path.join(os.environ["WINEPREFIX"], "dosdevices", PORT.lower())
    if os.path.lexists(link):
        os.unlink(link)
    os.symlink(device_path, link)


class WineReceiver(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        start_desktop()  # the receiver makes a window as it starts

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="zendrel-wine-")

    def tearDown(self):
        shutil.rmtree(self.work, ignore_errors=True)

    def write(self, name, text):
        with open(os.path.join(self.work, name), "w", newline="") as f:
            f.write(text)

    def read(self, name):
        with open(os.path.join(self.work, name), "rb") as f:
            return f.read()

    def run_zendrel(self, *args):
        result = run_captured(["wine", ZENDREL] + list(args), cwd=self.work)
        return result.returncode, result.stdout

    def test_help_ends_with_52(self):
        for switch in ("/?", "-HELP"):
            with self.subTest(switch=switch):
                status, out = self.run_zendrel(switch)
                self.assertEqual(status, kExitHelpShown, out)
                self.assertTrue(out.startswith(lines(b"Program Name: Zendrel",
                                                     b"Program Vers: 1.5.1 (8 October  2013)")), out)
                self.assertTrue(out.endswith(lines(b"Please read 'Quorvane.ini' for help.",
                                                   b"Normal exit, ExitCode: 52")), out)

    def test_no_ini_ends_with_53_and_lists_the_names(self):
        status, out = self.run_zendrel("missing.ini")
        self.assertEqual(status, kExitNoIniFile, out)
        # The program's own name comes as Wine started it, a DOS path.
        self.assertRegex(out, re.escape(lines(b"*** FATAL ERROR ****: No INI file found.",
                                              b"These filneames were tried:", b"missing.ini"))
                         + rb"[^\r\n]*Zendrel\.ini\r\n"
                         + re.escape(lines(b"Zendrel.ini", b"", b"***ERROR*** exit, ExitCode: 53")) + b"$")

    def test_missing_portstr_ends_with_57(self):
        self.write("Zendrel.ini", "; no port\r\nAPNDTIME=TRUE\r\n")
        status, out = self.run_zendrel()
        self.assertEqual(status, kExitNoPortString, out)
        self.assertEqual(out, lines(b"*** FATAL ERROR ****: PortStr not found in Zendrel.ini",
                                    b"***ERROR*** exit, ExitCode: 57"))

    def test_missing_port_ends_with_58(self):
        self.write("Zendrel.ini", "PORTSTR=COM99:9600,N,8,1,CS0,DS0,CD0\r\n")
        status, out = self.run_zendrel()
        self.assertEqual(status, kExitPortOpenFailed, out)
        self.assertEqual(out, lines(b"***Fatal Error*** opening com port using string: ",
                                    b"COM99:9600,N,8,1,CS0,DS0,CD0",
                                    b"Error code was: 2",
                                    b"***ERROR*** exit, ExitCode: 58"))

    def run_on_mapped_port(self, settings, device_bytes):
        """Runs Zendrel.exe on a pseudo-terminal mapped as the COM port, with
        these INI lines after PORTSTR; the device's bytes wait in the
        pseudo-terminal until the receiver reads them. Returns the status
        and standard output."""
        master, slave = os.openpty()
        try:
            tty.setraw(slave)
            map_com_port(os.ttyname(slave))
            self.write("Zendrel.ini", "PORTSTR=%s:9600,N,8,1,CS0,DS0,CD0\r\n" % PORT + settings)
            process = subprocess.Popen(["wine", ZENDREL], cwd=self.work, stdin=subprocess.DEVNULL,
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            os.write(master, device_bytes)
            out, _ = process.communicate(timeout=120)
        finally:
            os.close(master)
            os.close(slave)
        return process.returncode, out

    def test_records_and_eot_through_a_mapped_com_port(self):
        os.mkdir(os.path.join(self.work, "logs"))
        status, out = self.run_on_mapped_port(
            "FILESTR=logs/run.log\r\nAPNDTIME=TRUE\r\nSTDOUT=TRUE\r\nDELIMITER=COMMA\r\n",
            b"12.5\r\n13.0\r\nA\x07\xb0B\rX\x04")
        self.assertEqual(status, kExitEotReceived, out)
        record = rb"\d\d\d\d-\d\d-\d\d, " + TIME + b", "
        self.assertRegex(out, record + rb"12\.5\r\n" + record + rb"13\.0\r\n" + record + b"AB\r\n"
                         + record + b"X\r\n" + re.escape(EOT_REPORT) + b"$")
        self.assertRegex(self.read("logs/run.log"),
                         b"^" + record + rb"12\.5\r\n" + record + rb"13\.0\r\n" + record + b"AB\r\n"
                         + record + b"X\r\nExit Code: 51 at " + TIME + b" on " + DATE + b"\r\n$")

    def test_numbered_log_under_a_folder_path_of_300_characters(self):
        # Past MAX_PATH the existence test and the open need the long form:
        # without it ...0000 is taken as free and the old file grows.
        folder = "/".join(["long-folder-%02d" % i for i in range(20)]) + "x"
        self.assertEqual(len(folder), 300)
        os.makedirs(os.path.join(self.work, folder))
        self.write(folder + "/run0000.txt", "an earlier run\r\n")
        status, out = self.run_on_mapped_port("FILESTR=%s/run0000.txt\r\nSWITCHHRS=1\r\n" % folder,
                                              b"12.5\r\n\x04")
        self.assertEqual(status, kExitEotReceived, out)
        self.assertEqual(self.read(folder + "/run0000.txt"), b"an earlier run\r\n")
        self.assertRegex(self.read(folder + "/run0001.txt"),
                         rb"^12\.5\r\nExit Code: 51 at " + TIME + b" on " + DATE + b"\r\n$")

    def test_end_of_the_session_keeps_every_record(self):
        # A log-off or shut-down: the records stay, exit processing closes the
        # log (no closing line of the receiver's own) and the status is 129.
        master, slave = os.openpty()
        try:
            tty.setraw(slave)
            map_com_port(os.ttyname(slave))
            self.write("Zendrel.ini", "PORTSTR=%s:9600,N,8,1,CS0,DS0,CD0\r\nFILESTR=run.log\r\n" % PORT)
            process = subprocess.Popen(["wine", ZENDREL], cwd=self.work, stdin=subprocess.DEVNULL,
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            try:
                os.write(master, b"21.5\r\n22.0\r\n")
                self.wait_for_log(b"21.5\r\n22.0\r\n")
                # One end of the session, once the window that takes it exists.
                wait_for_session_window(process)
                end_session()
                out, _ = process.communicate(timeout=60)
            finally:
                if process.poll() is None:
                    process.kill()
                    process.wait()
        finally:
            os.close(master)
            os.close(slave)
        self.assertEqual(process.returncode, kExitHangup, out)
        self.assertNotIn(b"exit", out.lower())  # no exit report of the receiver
        self.assertEqual(self.read("run.log"), b"21.5\r\n22.0\r\n")

    def wait_for_log(self, content, timeout=60):
        end = time.monotonic() + timeout
        path = os.path.join(self.work, "run.log")
        while time.monotonic() < end:
            if os.path.exists(path) and self.read("run.log") == content:
                return
            time.sleep(0.1)
        self.fail("the log never held %r" % content)

    @unittest.skipUnless(shutil.which("tmux"), "tmux is not installed")
    def test_exit_key_through_a_terminal(self):
        # Wine delivers Escape with character 0, so the exit key here is 'q'.
        master, slave = os.openpty()
        tty.setraw(slave)
        socket = "zendrel-wine-%d" % os.getpid()
        status_file = os.path.join(self.work, "status")
        try:
            map_com_port(os.ttyname(slave))
            self.write("Zendrel.ini", "PORTSTR=%s:9600,N,8,1,CS0,DS0,CD0\r\nFILESTR=run.log\r\n"
                       "EXITKEY=113\r\n" % PORT)
            command = "wine '%s'; echo $? > status.tmp; mv status.tmp status; sleep 60" % ZENDREL
            env_args = []
            for name in ("WINEPREFIX", "WINEDEBUG", "WINEDLLOVERRIDES"):
                if name in os.environ:
                    env_args += ["-e", "%s=%s" % (name, os.environ[name])]
            os.write(master, b"21.5\r\n")  # waits in the device until read
            subprocess.run(["tmux", "-L", socket, "new-session", "-d", "-x", "100", "-y", "30",
                            "-c", self.work] + env_args + [command], check=True, timeout=30)
            self.wait_for_pane(socket, b"21.5")
            self.tmux(socket, "send-keys", "?")
            self.wait_for_pane(socket, b"Press 'q' key to exit.")
            self.tmux(socket, "send-keys", "x")  # not the exit key
            self.tmux(socket, "send-keys", "q")
            end = time.monotonic() + 60
            while not os.path.exists(status_file) and time.monotonic() < end:
                time.sleep(0.1)
            screen = self.capture(socket)
            self.assertTrue(os.path.exists(status_file), screen)
            with open(status_file) as f:
                self.assertEqual(f.read().strip(), "50", screen)
            self.assertIn(b"Normal exit, User pressed exit key", screen)
        finally:
            subprocess.run(["tmux", "-L", socket, "kill-server"], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=30)
            os.close(master)
            os.close(slave)
        self.assertRegex(self.read("run.log"),
                         rb"^21\.5\r\nExit Code: 50 at " + TIME + b" on " + DATE + b"\r\n$")

    def tmux(self, socket, *args):
        subprocess.run(["tmux", "-L", socket] + list(args), check=True, timeout=30)

    def capture(self, socket):
        return subprocess.run(["tmux", "-L", socket, "capture-pane", "-p", "-J"],
                              stdout=subprocess.PIPE, check=True, timeout=30).stdout

    def wait_for_pane(self, socket, text, timeout=60):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if text in self.capture(socket):
                return
            time.sleep(0.2)
        self.fail("the pane never showed %r: %r" % (text, self.capture(socket)))


if __name__ == "__main__":
    if not os.path.exists(ZENDREL):
        raise SystemExit("set ZENDREL_BIN to the folder with Zendrel.exe")
    unittest.main()
