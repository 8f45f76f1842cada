"""ZendrelChart end to end: logs written by Zendrel from the instrument
simulator become a page that draws in headless Chromium with the numbers
of the log (a balance's negative weights read back from the drawn chart);
named series on two axes that fit the window; decimal comma from the INI
file; a service's logs; help, failures, and hostile names.

The screenshot of the drawn page is kept as a CI artifact in
<build>/test-artifacts/chart_e2e.png.
"""

import json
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

    def assert_drawn(self, page, points, series, run_ends, size=(900, 500)):
        body, title, tags, dom = drawn_page(os.path.join(self.work.path, page), size=size)
        self.assertNotIn("data-error", body, body)
        self.assertEqual(body.get("data-state"), "drawn", body)
        self.assertEqual(body.get("data-points"), str(points), body)
        self.assertEqual(body.get("data-series"), str(series), body)
        self.assertEqual(body.get("data-run-ends"), str(run_ends), body)
        self.body = body
        return title, tags, dom

    def data_block(self, page):
        """The page's data block, as a user would take the numbers out."""
        text = self.work.read(page).decode("utf-8")
        start = text.index('<script type="application/json" id="chart-data">')
        start = text.index(">", start) + 1
        return json.loads(text[start:text.index("</script>", start)])

    def drawn_ranges(self):
        """Each series' lowest and highest value as the drawn chart holds it."""
        return [tuple(float(v) for v in r.split("..")) for r in self.body["data-drawn"].split(";")]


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


class ChartOfABalance(ChartCase):
    def test_negative_weights_logged_by_the_receiver_are_drawn_negative(self):
        # A balance's fixed-width weight field: sign first, blanks, digits.
        weights = ["-   3.140", "+  12.345", "-   0.002", "+   0.000", "-  60.000"]
        self.work.write("balance.txt", "".join("ST,GS,%s g\r\n" % w for w in weights).encode())
        simulator, path = start_simulator("--file", os.path.join(self.work.path, "balance.txt"),
                                          "--rate", "200", "--count", "60", "--eot", "--wait-open")
        terminal = Terminal()
        try:
            self.work.write("bal.ini", ini(PORTSTR=path + ":9600,N,8,1,CS0,DS0,CD0",
                                           FILESTR="bal.txt", APNDTIME="TRUE", DELIMITER="TAB"))
            run = Run(["bal.ini"], self.work.path, terminal)
            try:
                self.assertEqual(run.finish(timeout=60), kExitEotReceived, terminal.screen)
            finally:
                run.kill()
        finally:
            stop_simulator(simulator)
            terminal.close()
        self.assertIn(b"\tST,GS,-   3.140 g\r\n", self.work.read("bal.txt"))

        status, out = self.chart("bal.ini")
        self.assertEqual(status, 0, out)
        self.assert_drawn("bal.html", points=60, series=1, run_ends=1)
        self.assertEqual(self.drawn_ranges(), [(-60.0, 12.345)])
        # The run's end comes after its last reading, and is still in view.
        self.assertEqual(self.body["data-run-ends-shown"], "1")
        data = self.data_block("bal.html")
        self.assertEqual(data["series"], [{"name": "field 1", "unit": "g", "axis": 1}])
        values = [row[1] for row in data["rows"] if row[1] is not None]
        self.assertEqual(values[:5], [-3.14, 12.345, -0.002, 0, -60])
        self.assertEqual(sum(1 for v in values if v < 0), 36)
        # The readings of one logged second are spread across it, in order.
        xs = [row[0] for row in data["rows"] if row[1] is not None]
        self.assertEqual(xs, sorted(xs))
        self.assertEqual(len(set(xs)), 60)
        # A span of seconds: every tick label still carries hh:mm.
        _, _, _, dom = drawn_page(os.path.join(self.work.path, "bal.html"))
        ticks = re.findall(r'dygraph-axis-label-x[^>]*>([^<]*)<', dom)
        self.assertTrue(ticks, dom)
        for tick in ticks:
            self.assertRegex(tick, r"^\d\d:\d\d(:\d\d(\.\d{3})?)?$|^\d{4}-\d\d-\d\d$")
        self.assertTrue(any(":" in tick[3:] for tick in ticks), ticks)


class NamedSeriesOnTwoAxes(ChartCase):
    def write_env_log(self, name, records, decimal_comma=False):
        lines = []
        for i in range(records):
            second = 5 * 3600 + i
            stamp = "2026-12-24\t%02d:%02d:%02d" % (second // 3600, second // 60 % 60, second % 60)
            temp = "%.2f" % (21.5 + (i % 40) / 20)
            pressure = "%d" % (240000 + 37 * (i % 11))
            if decimal_comma:
                temp = temp.replace(".", ",")
            lines.append("%s\ttemp:%s C;hum:%d %%;p:%s Pa\r\n" % (stamp, temp, 40 + i % 7, pressure))
        self.work.write(name, "".join(lines).encode())

    def test_names_units_and_axes_fit_the_window(self):
        self.write_env_log("env.txt", 400)
        status, out = self.chart("-d", "TAB", "--csv", "env.csv", "env.txt")
        self.assertEqual(status, 0, out)
        self.assertIn(b"Rows written to: env.csv", out)
        for size in ((1280, 720), (1400, 900)):
            with self.subTest(size=size):
                self.assert_drawn("env.html", points=400, series=3, run_ends=0, size=size)
                self.assertEqual(self.body["data-series-names"], "temp\nhum\np")
                self.assertEqual(self.body["data-axes"], "1,1,2")
                self.assertEqual(self.body["data-scrolls"], "no")
                self.assertEqual(self.body["data-clipped-labels"], "0")
                self.assertEqual(self.drawn_ranges(), [(21.5, 23.45), (40, 46), (240000, 240370)])
        csv = self.work.read("env.csv").decode().split("\r\n")
        self.assertEqual(csv[0], "time,temp (C),hum (%),p (Pa)")
        self.assertEqual(csv[1], "2026-12-24 05:00:00,21.5,40,240000")
        if os.environ.get("ZENDREL_KEEP_SCREENSHOT"):
            screenshot(os.path.join(self.work.path, "env.html"),
                       os.path.join(ARTIFACTS, "chart_axes.png"), size=(1280, 720))

    def test_a_decimal_comma_named_in_the_ini_file(self):
        os.mkdir(os.path.join(self.work.path, "logs"))
        self.write_env_log("logs/env.txt", 20, decimal_comma=True)
        self.work.write("env.ini", ini(PORTSTR="COM1:", FILESTR="logs/env.txt", CHARTDECIMAL="COMMA"))
        status, out = self.chart("--field", "temp", "env.ini")
        self.assertEqual(status, 0, out)
        self.assert_drawn("env.html", points=20, series=1, run_ends=0)
        self.assertEqual(self.drawn_ranges(), [(21.5, 22.45)])
        # Without the key the comma separates: 21 and 5 are two numbers.
        self.work.write("point.ini", ini(PORTSTR="COM1:", FILESTR="logs/env.txt"))
        status, out = self.chart("--field", "temp", "point.ini")
        self.assertEqual(status, 0, out)
        self.assert_drawn("point.html", points=20, series=1, run_ends=0)
        self.assertEqual(self.drawn_ranges(), [(21, 22)])


class ServiceLogs(ChartCase):
    def test_a_service_ini_charts_its_logs_into_the_current_folder(self):
        # As installed: settings in one folder, the service's logs in its
        # working folder under a relative FILESTR, the user somewhere else.
        for folder in ("etc", "var", "home"):
            os.mkdir(os.path.join(self.work.path, folder))
        self.work.write("etc/lab.ini", ini(PORTSTR="COM1:", FILESTR="lab0000.txt", SWITCHHRS=1))
        self.work.write("var/lab0000.txt", b"2026-12-24\t05:00:01\tT=20.5\r\n")
        self.work.write("var/lab0001.txt", b"2026-12-24\t06:00:01\tT=21.5\r\n")
        home = os.path.join(self.work.path, "home")
        result = subprocess.run([CHART, "../etc/lab.ini"], cwd=home, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, timeout=60)
        self.assertEqual(result.returncode, 2, result.stdout)
        self.assertIn(b"no log file found for FILESTR: lab0000.txt (looked in the current folder, "
                      b"../etc/", result.stdout)
        result = subprocess.run([CHART, "--logs", "../var", "../etc/lab.ini"], cwd=home,
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, timeout=60)
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertTrue(result.stdout.endswith(b"Chart written to: lab.html\r\n"), result.stdout)
        self.assertTrue(self.work.exists("home/lab.html"))
        self.assertFalse(self.work.exists("etc/lab.html"))
        self.assert_drawn("home/lab.html", points=2, series=1, run_ends=0)


class ChartCommandLine(ChartCase):
    # The project's version, as the build has it.
    VERSION = re.search(rb"project\(Zendrel VERSION ([0-9.]+)",
                        open(os.path.join(os.path.dirname(__file__), "..", "..", "CMakeLists.txt"),
                             "rb").read()).group(1)
    HEADER = (b"Program Name: ZendrelChart\r\nProgram Vers: " + VERSION + b"\r\n"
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
            (["-d", "TAB", "words.txt"], 4, b"no reading with a number in 2 records of 1 log file\r\n"),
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
                # The usage only for a command-line mistake; never the header.
                self.assertNotIn(b"Program Name", out)
                self.assertEqual(b"Usage:" in out, code == 1, out)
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
