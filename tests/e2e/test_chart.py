"""ZendrelChart end to end: logs written by Zendrel from the instrument
simulator become a page that draws in headless Chromium with the numbers
of the log; help, failures, and hostile names.

The screenshot of the drawn page is kept as a CI artifact in
<build>/test-artifacts/chart_e2e.png.
"""

import os
import re
import subprocess
import unittest

from chart_browser import drawn_page, screenshot
from exit_status import kExitEotReceived
from zendrel_harness import (BIN, Run, Terminal, Workspace, closing_line, ini, start_simulator,
                             stop_simulator)

CHART = os.path.join(BIN, "ZendrelChart")
ARTIFACTS = os.path.join(os.path.dirname(os.path.abspath(BIN)), "test-artifacts")
RECORD = re.compile(rb"^\d\d\d\d-\d\d-\d\d, \d\d:\d\d:\d\d, \d{5} \d+\.\d$")


class ChartCase(unittest.TestCase):
    def setUp(self):
        self.work = Workspace()

    def tearDown(self):
        self.work.remove()

    def chart(self, *args, env=None):
        result = subprocess.run([CHART] + list(args), cwd=self.work.path, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60,
                                env=env)
        return result.returncode, result.stdout

    def assert_drawn(self, page, points, series, run_ends):
        body, title, tags, dom = drawn_page(os.path.join(self.work.path, page))
        self.assertNotIn("data-error", body, body)
        self.assertEqual(body.get("data-state"), "drawn", body)
        self.assertEqual(body.get("data-points"), str(points), body)
        self.assertEqual(body.get("data-series"), str(series), body)
        self.assertEqual(body.get("data-run-ends"), str(run_ends), body)
        return title, tags, dom


class ChartOfReceiverLogs(ChartCase):
    def log_run(self, count):
        """One receiver run on lab.ini, the simulator sending count lines and EOT."""
        simulator, path = start_simulator("--rate", "200", "--count", str(count), "--eot",
                                          "--wait-open")
        terminal = Terminal()
        try:
            self.work.write("lab.ini", ini(PORTSTR=path + ":9600,N,8,1,CS0,DS0,CD0",
                                           FILESTR="logs\\run0000.txt", SWITCHHRS=1,
                                           APNDTIME="TRUE", DELIMITER="COMMA"))
            run = Run(["lab.ini"], self.work.path, terminal)
            try:
                self.assertEqual(run.finish(timeout=60), 51, terminal.screen)
            finally:
                run.kill()
        finally:
            stop_simulator(simulator)
            terminal.close()

    def test_logs_of_two_runs_draw_with_every_record(self):
        os.mkdir(os.path.join(self.work.path, "logs"))
        self.log_run(150)
        self.log_run(170)
        # Each run started a numbered file of its own.
        records = 0
        for name in ("logs/run0000.txt", "logs/run0001.txt"):
            lines = self.work.read(name).split(b"\r\n")
            self.assertRegex(lines[-2] + b"\r\n", closing_line(kExitEotReceived))
            records += sum(1 for line in lines if RECORD.match(line))
        self.assertEqual(records, 320)

        status, out = self.chart("lab.ini")
        self.assertEqual(status, 0, out)
        self.assertRegex(out, rb"^lab\.ini: \d{4}-\d\d-\d\d \d\d:\d\d:\d\d to \d{4}-\d\d-\d\d "
                              rb"\d\d:\d\d:\d\d, 320 records\r\nChart written to: lab\.html\r\n$")
        title, _, _ = self.assert_drawn("lab.html", points=320, series=2, run_ends=2)
        self.assertRegex(title, r"^lab\.ini: .* to .*, 320 records$")
        screenshot(os.path.join(self.work.path, "lab.html"),
                   os.path.join(ARTIFACTS, "chart_e2e.png"))
        self.assertGreater(os.path.getsize(os.path.join(ARTIFACTS, "chart_e2e.png")), 5000)

        # --field 2 keeps the readings' second number alone.
        status, out = self.chart("--field", "2", "-o", "field.html", "lab.ini")
        self.assertEqual(status, 0, out)
        self.assert_drawn("field.html", points=320, series=1, run_ends=2)


class ChartCommandLine(ChartCase):
    HEADER = (b"Program Name: ZendrelChart\r\nProgram Vers: 1.0 (24 December 2026)\r\n"
              b"Written by the Zendrel authors.\r\n")

    def test_help_switches_show_the_header_and_usage(self):
        for switch in ("/?", "-h", "--help"):
            with self.subTest(switch=switch):
                status, out = self.chart(switch)
                self.assertEqual(status, 0, out)
                self.assertTrue(out.startswith(self.HEADER), out)
                self.assertIn(b"Usage: ZendrelChart", out)

    def test_failures_have_their_own_codes_and_touch_no_input(self):
        log = b"2026-12-24\t05:00:01\t21.5\r\n"
        self.work.write("a.txt", log)
        self.work.write("nolog.ini", ini(PORTSTR="COM1:"))
        self.work.write("missing.ini", ini(PORTSTR="COM1:", FILESTR="none0000.txt", SWITCHHRS=1))
        self.work.write("words.txt", b"OVERLOAD\r\nERR\r\n")
        cases = [
            ([], 1, b"name an INI file"),
            (["-x", "a.ini"], 1, b"unknown option -x"),
            (["gone.ini"], 53, b"INI file not found: gone.ini"),
            (["nolog.ini"], 2, b"has no FILESTR"),
            (["missing.ini"], 2, b"no log file found for FILESTR: none0000.txt"),
            (["-d", "TAB", "gone.txt"], 2, b"log file not found: gone.txt"),
            (["-d", "TAB", "words.txt"], 4, b"no reading with a number in 2 records"),
            (["-d", "TAB", "-o", "a.txt", "a.txt"], 5, b"would replace a file it is made from: a.txt"),
            (["-d", "TAB", "-o", "./a.txt", "a.txt"], 5, b"would replace"),
            (["-d", "TAB", "-o", "nofolder/x.html", "a.txt"], 5, b"writing file: nofolder/x.html"),
        ]
        for args, code, message in cases:
            with self.subTest(args=args):
                status, out = self.chart(*args)
                self.assertEqual(status, code, out)
                self.assertIn(message, out)
                self.assertTrue(out.endswith(b"***ERROR*** exit, ExitCode: %d\r\n" % code), out)
        self.assertEqual(self.work.read("a.txt"), log)

    def test_ini_names_expand_and_backslashes_work(self):
        os.mkdir(os.path.join(self.work.path, "data"))
        self.work.write("data/t0000.txt", b"2026-12-24 05:00:01 20.5\nExit Code: 50 at 05:00:02 on 12-24-2026\r\n")
        self.work.write("data/t0002.txt", b"2026-12-24 06:00:01 21.5\n2026-12-24 06:00:02 22\n")
        self.work.write("t.ini", ini(PORTSTR="COM1:", FILESTR="%CHARTDIR%\\t0000.txt", SWITCHHRS=1,
                                     DELIMITER=1))
        env = dict(os.environ, CHARTDIR="data")
        status, out = self.chart("t.ini", env=env)
        self.assertEqual(status, 0, out)
        self.assertIn(b"t.ini: 2026-12-24 05:00:01 to 2026-12-24 06:00:02, 3 records", out)
        self.assert_drawn("t.html", points=3, series=1, run_ends=1)


class HostileNames(ChartCase):
    def test_names_and_log_text_stay_text_in_the_page(self):
        name = "<img src=x onerror=alert(1)>\"'&.txt"
        self.work.write(name, b"<script>alert(x)</script> 1\r\n</script> 2\r\n3 \xb0C\xff\r\n")
        status, out = self.chart("-d", "TAB", "-o", "page.html", name)
        self.assertEqual(status, 0, out)
        title, _, dom = self.assert_drawn("page.html", points=3, series=1, run_ends=0)
        self.assertEqual(title, name + ": 3 records")
        self.assertNotRegex(dom, r"<img[^>]*onerror")
        self.assertNotIn("alert(x)", dom)


if __name__ == "__main__":
    unittest.main()
