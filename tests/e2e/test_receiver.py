"""The receiver end to end: started in a temporary folder on a terminal of
its own, reading a pseudo-terminal as its serial port."""

import os
import re
import signal
import subprocess
import time
import unittest

from exit_status import (kExitEotReceived, kExitHelpShown, kExitInterrupted, kExitKeyPressed,
                         kExitLogOpenFailed, kExitLogWriteFailed, kExitNoIniFile, kExitNoPortString,
                         kExitPortOpenFailed)
from zendrel_harness import (DATE, RECORD_DATE, ROOT, SIMULATOR, TIME, ZENDREL, Device,
                             Run, Terminal, Workspace, closing_line, ini, start_simulator,
                             stop_simulator)

# Every console line the receiver writes ends in CR LF, and the terminal's
# output processing (ONLCR) turns that LF into CR LF once more: the screen
# gets CR CR LF, which shows as one line end.
EOL = b"\r\r\n"


def process_state(pid):
    """The state letter of /proc/PID/stat: T once a stop has taken effect."""
    with open("/proc/%d/stat" % pid) as f:
        return f.read().rsplit(") ", 1)[1][0]


def bytes_read(pid):
    """All the bytes the process has read so far (rchar of /proc/PID/io).
    The terminal's own count of waiting bytes is no proof of a read: it is
    0 too while a byte just typed is still on its way into the queue."""
    with open("/proc/%d/io" % pid) as f:
        return int(f.read().split("rchar:", 1)[1].split()[0])


def screen_lines(*texts):
    return b"".join(t + EOL for t in texts)


HEADER_START = screen_lines(b"Program Name: Zendrel", b"Program Vers: 1.5.1 (8 October  2013)")
HEADER_END = screen_lines(b"Please read 'Quorvane.ini' for help.")


class ReceiverCase(unittest.TestCase):
    def setUp(self):
        self.work = Workspace()
        self.terminal = Terminal()
        self.device = Device()
        self.runs = []

    def tearDown(self):
        for run in self.runs:
            run.kill()
        self.device.close()
        self.terminal.close()
        self.work.remove()

    def start(self, *args, stderr_pipe=False):
        run = Run(args, self.work.path, self.terminal, stderr_pipe=stderr_pipe)
        self.runs.append(run)
        return run

    def finish(self, run, expected_status):
        status = run.finish()
        self.assertEqual(status, expected_status, self.terminal.screen)
        # Whatever the run did to the terminal, it is as it was before.
        self.assertEqual(self.terminal.settings(), self.terminal.initial)
        return self.terminal.screen

    def run_to_end(self, *args, status):
        return self.finish(self.start(*args), status)

    def receive(self, data, *, status):
        """One run on Zendrel.ini in which the device sends data."""
        run = self.start()
        run.wait_port_open(self.device)
        self.device.send(data)
        return self.finish(run, status)


class StartupExits(ReceiverCase):
    def test_help_switches_print_the_header_and_end_with_52(self):
        for args in (["/?"], ["-h"], ["--H"], ["/help"], ["HELP"], ["?"], ["-HELP"],
                     ["--help"], ["lab.ini", "/H"], ["  /h  "]):
            with self.subTest(args=args):
                self.terminal.screen = b""
                screen = self.run_to_end(*args, status=kExitHelpShown)
                self.assertTrue(screen.startswith(HEADER_START), screen)
                self.assertTrue(screen.endswith(HEADER_END + screen_lines(b"Normal exit, ExitCode: 52")),
                                screen)

    def test_paths_that_merely_contain_a_switch_are_ini_names(self):
        # "/home/x/Hourly.ini" holds "/H" and "data-hourly" holds "-H":
        # neither is a help request, both are INI names to look for.
        for name in ("/nonexistent/Hourly.ini", "data-hourly.ini"):
            with self.subTest(name=name):
                self.terminal.screen = b""
                screen = self.run_to_end(name, status=kExitNoIniFile)
                self.assertIn(screen_lines(b"These filneames were tried:", name.encode()), screen)

    def test_no_ini_file_lists_the_names_tried_and_ends_with_53(self):
        screen = self.run_to_end("missing.ini", status=kExitNoIniFile)
        self.assertTrue(screen.startswith(HEADER_START), screen)
        self.assertTrue(screen.endswith(
            HEADER_END
            + screen_lines(b"*** FATAL ERROR ****: No INI file found.",
                           b"These filneames were tried:",
                           b"missing.ini",
                           ZENDREL.encode() + b".ini",
                           b"Zendrel.ini",
                           b"",
                           b"***ERROR*** exit, ExitCode: 53")), screen)

    def test_ini_without_portstr_ends_with_57(self):
        self.work.write("lab.ini", "; only comments\r\n\r\nSTDOUT=TRUE\r\n")
        screen = self.run_to_end("lab.ini", status=kExitNoPortString)
        self.assertEqual(screen, screen_lines(b"*** FATAL ERROR ****: PortStr not found in lab.ini",
                                              b"***ERROR*** exit, ExitCode: 57"))

    def test_port_that_cannot_be_opened_ends_with_58_and_still_creates_the_log(self):
        portstr = "/dev/nonexistent-tty:9600,N,8,1,CS0,DS0,CD0"
        self.work.write("Zendrel.ini", ini(PORTSTR=portstr, FILESTR="run.log"))
        screen = self.run_to_end(status=kExitPortOpenFailed)
        self.assertEqual(screen, screen_lines(b"***Fatal Error*** opening com port using string: ",
                                              portstr.encode(),
                                              b"Error code was: 2",
                                              b"***ERROR*** exit, ExitCode: 58"))
        self.assertEqual(self.work.read("run.log"), b"")

    def test_log_in_a_missing_folder_ends_with_59(self):
        self.work.write("Zendrel.ini", ini(PORTSTR=self.device.portstr(), FILESTR="nofolder/run.log"))
        screen = self.run_to_end(status=kExitLogOpenFailed)
        self.assertEqual(screen, screen_lines(b"***Error*** opening file: nofolder/run.log",
                                              b"Error reported was: 2",
                                              b"***ERROR*** exit, ExitCode: 59"))

    def test_log_that_is_a_fifo_nobody_reads_ends_with_59(self):
        # Promptly: the open does not wait for a reader that may never come.
        os.mkfifo(os.path.join(self.work.path, "run.log"))
        self.work.write("Zendrel.ini", ini(PORTSTR=self.device.portstr(), FILESTR="run.log"))
        screen = self.run_to_end(status=kExitLogOpenFailed)
        self.assertEqual(screen, screen_lines(b"***Error*** opening file: run.log",
                                              b"Error reported was: 2",
                                              b"***ERROR*** exit, ExitCode: 59"))


class Records(ReceiverCase):
    def test_lines_filtered_bytes_and_eot_make_records_and_end_with_51(self):
        self.work.write("Zendrel.ini", ini(PORTSTR=self.device.portstr(), FILESTR="run.log"))
        data = (b"12.5\r\n13.0\r\n"          # CR LF lines: the LF adds nothing
                b"A\tB\x07C\r"               # BEL dropped, TAB kept
                b"\n\r\n\r"                  # empty lines give no record
                b"D" + bytes(range(128, 256)) + b"E\n"  # 8-bit bytes never recorded
                b"X\x04")                    # a partial line is recorded at EOT
        screen = self.receive(data, status=kExitEotReceived)
        self.assertEqual(screen, screen_lines(b"12.5", b"13.0", b"A\tBC", b"DE", b"X",
                                              b"Normal exit, EOT recieved in data stream"))
        log = self.work.read("run.log")
        records = b"12.5\r\n13.0\r\nA\tBC\r\nDE\r\nX\r\n"
        self.assertTrue(log.startswith(records), log)
        self.assertRegex(log[len(records):], b"^" + closing_line(kExitEotReceived) + b"$")

    def test_log_that_is_a_fifo_with_a_reader_takes_every_record(self):
        fifo = os.path.join(self.work.path, "run.log")
        os.mkfifo(fifo)
        reader = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
        try:
            self.work.write("Zendrel.ini", ini(PORTSTR=self.device.portstr(), FILESTR="run.log"))
            run = self.start()
            run.wait_port_open(self.device)
            self.device.send(b"12.5\r\n13.0\r\n\x04")
            self.finish(run, kExitEotReceived)
            got = b""
            while True:
                chunk = os.read(reader, 65536)
                if not chunk:
                    break
                got += chunk
        finally:
            os.close(reader)
        self.assertRegex(got, b"^12\\.5\r\n13\\.0\r\n" + closing_line(51) + b"$")

    def test_eot_on_an_empty_line_writes_no_record(self):
        self.work.write("Zendrel.ini", ini(PORTSTR=self.device.portstr(), FILESTR="run.log"))
        screen = self.receive(b"\x04", status=kExitEotReceived)
        self.assertEqual(screen, screen_lines(b"Normal exit, EOT recieved in data stream"))
        self.assertRegex(self.work.read("run.log"), b"^" + closing_line(kExitEotReceived) + b"$")

    def test_dated_records_and_a_second_run_appending_to_the_same_log(self):
        # First run: dated records with the default TAB and CR LF.
        self.work.write("Zendrel.ini", ini(PORTSTR=self.device.portstr(), FILESTR="run.log",
                                           APNDTIME="TRUE"))
        screen = self.receive(b"21.5\r\x04", status=kExitEotReceived)
        self.assertRegex(screen, b"^" + RECORD_DATE + b"  " + TIME + b"    21.5" + EOL
                         + b"Normal exit, EOT recieved in data stream" + EOL + b"$")
        # Second run: comma delimiter, LF records, the console in the log's form.
        self.work.write("Zendrel.ini", ini(PORTSTR=self.device.portstr(), FILESTR="run.log",
                                           APNDTIME="yes", STDOUT="TRUE", DELIMITER="COMMA", EOL="1"))
        self.terminal.screen = b""
        screen = self.receive(b"13.0\n\x04", status=kExitEotReceived)
        self.assertRegex(screen, RECORD_DATE + b", " + TIME + b", 13.0" + EOL
                         + b"Normal exit, EOT recieved in data stream" + EOL + b"$")
        self.assertRegex(self.work.read("run.log"),
                         b"^" + RECORD_DATE + b"\t" + TIME + b"\t21.5\r\n" + closing_line(kExitEotReceived)
                         + RECORD_DATE + b", " + TIME + b", 13.0\n" + closing_line(kExitEotReceived) + b"$")

    def test_simulated_instrument_readings_are_recorded(self):
        self.work.write("Zendrel.ini", "")  # rewritten once the device is known
        simulator, path = start_simulator("--rate", "50", "--count", "3", "--eot", "--wait-open")
        try:
            self.work.write("Zendrel.ini", ini(PORTSTR=path + ":9600,N,8,1,CS0,DS0,CD0",
                                               FILESTR="run.log"))
            screen = self.run_to_end(status=kExitEotReceived)
            self.assertEqual(stop_simulator(simulator), 0)
        finally:
            stop_simulator(simulator)
        self.assertEqual(screen, screen_lines(b"00000 20.0", b"00001 20.1", b"00002 20.2",
                                              b"Normal exit, EOT recieved in data stream"))
        self.assertRegex(self.work.read("run.log"),
                         b"^00000 20.0\r\n00001 20.1\r\n00002 20.2\r\n"
                         + closing_line(kExitEotReceived) + b"$")


class Keys(ReceiverCase):
    def status_text(self, portstr):
        """Pattern of the status text as printed: its lines, then the empty
        line that printing it as one console line adds."""
        before = screen_lines(b"", b"===Zendrel Ver 1.5.1 (8 October  2013) ===",
                              b"Using INI file: ", b"Zendrel.ini",
                              b"Using Port Str: " + portstr.encode(),
                              b"Logging data to: run.log", b"Delimiter: Tab",
                              b"EOL: carriage return plus line feed") + b"Start: "
        after = EOL + screen_lines(b"Press '?' or '/' to redispaly this message",
                                   b"Press 'Escape' key to exit.", b"")
        return re.escape(before) + DATE + b" " + TIME + re.escape(after)

    def test_question_mark_reprints_the_status_and_escape_ends_with_50(self):
        portstr = self.device.portstr()
        self.work.write("Zendrel.ini", ini(PORTSTR=portstr, FILESTR="run.log", STDOUT="TRUE"))
        status = self.status_text(portstr)
        run = self.start()
        run.wait_port_open(self.device)
        self.device.send(b"12.5\r\n")
        # Escaped: a bare 12.5 would also match a start time such as 06:12:5x.
        run.wait_for_screen(re.escape(b"12.5" + EOL))
        self.terminal.type(b"?")
        run.wait_for_screen(re.escape(b"12.5" + EOL) + status)
        self.terminal.type(b"/")
        run.wait_for_screen(re.escape(b"12.5" + EOL) + status + status)
        self.terminal.type(b"\x1b")
        screen = self.finish(run, kExitKeyPressed)
        self.assertRegex(screen, b"^" + status + re.escape(b"12.5" + EOL) + status + status
                         + re.escape(screen_lines(b"Normal exit, User pressed exit key")) + b"$")
        self.assertRegex(self.work.read("run.log"), b"^12\\.5\r\n" + closing_line(kExitKeyPressed) + b"$")

    def test_an_arrow_whose_rest_comes_80_ms_after_its_escape_is_no_exit(self):
        # The rest comes within the escape delay, but may wait in the
        # terminal until the receive loop looks again, past the delay: it is
        # read before the ESC is decided, whatever the loop's phase. A "?"
        # after each shows that the run goes on and the keys before it were
        # taken.
        self.work.write("Zendrel.ini", ini(PORTSTR=self.device.portstr(), FILESTR="run.log"))
        run = self.start()
        run.wait_port_open(self.device)
        self.device.send(b"1\r")
        run.wait_for_screen(b"1" + EOL)  # the loop runs: keys count from now on
        for n in range(1, 9):
            self.terminal.type(b"\x1b")
            time.sleep(0.08)  # the gap under test, not a wait for the receiver
            self.terminal.type(b"[A?")
            run.wait_for_screen(b"(?s)(redispaly this message.*){%d}" % n)
            self.assertIsNone(run.process.poll(), "try %d ended the run" % n)
        self.terminal.type(b"\x1b")
        self.finish(run, kExitKeyPressed)

    def test_escape_read_just_before_a_stop_ends_the_run_after_the_continue(self):
        # Stopped while the ESC it has just read waits out the escape delay,
        # continued long after: the ESC typed next is a key of its own, not
        # the second half of an Alt+Escape, and the run ends as the user
        # asked.
        self.work.write("Zendrel.ini", ini(PORTSTR=self.device.portstr(), FILESTR="run.log"))
        run = self.start()
        run.wait_port_open(self.device)
        self.device.send(b"1\r")
        run.wait_for_screen(b"1" + EOL)  # the loop runs: keys count from now on
        pid = run.process.pid
        before = bytes_read(pid)  # the port is quiet: only keys are read now
        self.terminal.type(b"\x1b")
        deadline = time.monotonic() + 10
        while bytes_read(pid) == before:
            self.assertLess(time.monotonic(), deadline, "the ESC was never read")
        os.kill(pid, signal.SIGSTOP)
        run.wait_until(lambda: process_state(pid) == "T", "the stop", time.monotonic() + 10)
        time.sleep(0.5)  # the stop under test, not a wait for the receiver
        os.kill(pid, signal.SIGCONT)
        self.terminal.type(b"\x1b")
        screen = self.finish(run, kExitKeyPressed)
        # On a slow machine the ESC read before the stop may have been
        # decided, and the run ended, before the one typed after it was
        # read: the terminal, given back, then echoes that one.
        ending = screen_lines(b"Normal exit, User pressed exit key")
        self.assertTrue(screen.endswith(ending) or screen.endswith(ending + b"^["), screen)

    def test_exit_key_of_zero_never_fires_on_an_idle_keyboard(self):
        # "q" reads as 0; the run must go on until the device ends it.
        self.work.write("Zendrel.ini", ini(PORTSTR=self.device.portstr(), EXITKEY="q"))
        run = self.start()
        run.wait_port_open(self.device)
        self.terminal.pump(0.5)
        self.assertIsNone(run.process.poll(), self.terminal.screen)
        self.device.send(b"1\r\x04")
        self.assertEqual(self.finish(run, kExitEotReceived),
                         screen_lines(b"1", b"Normal exit, EOT recieved in data stream"))

    def test_exit_key_113_is_q(self):
        self.work.write("Zendrel.ini", ini(PORTSTR=self.device.portstr(), EXITKEY="&H71"))
        run = self.start()
        run.wait_port_open(self.device)
        self.device.send(b"1\r")
        run.wait_for_screen(b"1" + EOL)  # the loop runs: keys count from now on
        self.terminal.type(b"x\x1b")  # neither is the exit key now
        self.terminal.pump(0.3)
        self.assertIsNone(run.process.poll(), self.terminal.screen)
        self.terminal.type(b"q")
        self.assertEqual(self.finish(run, kExitKeyPressed),
                         screen_lines(b"1", b"Normal exit, User pressed exit key"))

    def test_ctrl_c_aborts_with_9_and_keeps_the_records(self):
        self.work.write("Zendrel.ini", ini(PORTSTR=self.device.portstr(), FILESTR="run.log"))
        run = self.start(stderr_pipe=True)
        run.wait_port_open(self.device)
        self.device.send(b"12.5\r\n13.0\r\n")
        run.wait_for_screen(re.escape(b"13.0" + EOL))
        # The line is shown before its record is written: wait for the record,
        # so that the interrupt finds the loop waiting for data.
        deadline = time.monotonic() + 10
        while self.work.read("run.log") != b"12.5\r\n13.0\r\n" and time.monotonic() < deadline:
            time.sleep(0.01)
        run.wait_until_pausing()
        self.terminal.type(b"\x03")
        screen = self.finish(run, kExitInterrupted)
        self.assertEqual(run.stderr, b"\nAborting due to runtime error 9 (\"interrupted\" signal)"
                                     b" in zendrel_Functions::COMMUNICATIONS()\n\n")
        self.assertEqual(screen, screen_lines(b"12.5", b"13.0"))  # no exit report
        self.assertEqual(self.work.read("run.log"), b"12.5\r\n13.0\r\n")  # no closing line


class LogFailures(ReceiverCase):
    def test_log_on_a_full_disk_ends_with_61(self):
        # /dev/full takes the write into the buffer and fails at the flush.
        self.work.write("Zendrel.ini", ini(PORTSTR=self.device.portstr(), FILESTR="/dev/full"))
        screen = self.receive(b"12.5\r\n", status=kExitLogWriteFailed)
        self.assertRegex(screen, b"^" + re.escape(screen_lines(b"12.5", b"***Error*** writting file: /dev/full"))
                         + b"Error reported was: [1-9][0-9]*" + EOL
                         + re.escape(screen_lines(b"***ERROR*** exit, ExitCode: 61")) + b"$")


class Demo(unittest.TestCase):
    def test_demo_without_a_terminal_runs_to_the_instruments_eot(self):
        work = Workspace()
        try:
            env = dict(os.environ, ZENDREL_BIN=os.path.dirname(ZENDREL), ZENDREL_DEMO_DIR=work.path)
            result = subprocess.run(["bash", os.path.join(ROOT, "tools", "demo.sh")], cwd=work.path,
                                    stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                    stderr=subprocess.STDOUT, env=env, timeout=120)
            self.assertEqual(result.returncode, 0, result.stdout)
            logs = sorted(name for name in os.listdir(work.path) if name.startswith("log"))
            self.assertEqual(logs, ["log0000.txt"], result.stdout)
            log = work.read(logs[0])
            self.assertRegex(log, b"^(" + RECORD_DATE + b"\t" + TIME + b"\t\\d{5} \\d\\d\\.\\d\r\n)+"
                             + closing_line(kExitEotReceived) + b"$")
            self.assertIn(os.path.join(work.path, "log0000.txt").encode(), result.stdout)
            # Its chart draws the temperature first, on the left axis.
            self.assertIn(b"Chart: " + os.path.join(work.path, "demo.html").encode(), result.stdout)
            page = work.read("demo.html")
            self.assertIn(b'"series":[{"name":"field 2","unit":"","axis":1},'
                          b'{"name":"field 1","unit":"","axis":2}]', page)
        finally:
            work.remove()


if __name__ == "__main__":
    if not os.path.exists(ZENDREL) or not os.path.exists(SIMULATOR):
        raise SystemExit("set ZENDREL_BIN to the folder with Zendrel and instrument_sim")
    unittest.main()
