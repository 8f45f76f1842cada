"""ZendrelChart.exe under Wine writes the same page as the Linux program
from the same logs: from an INI file (numbered files, %NAME% expansion,
backslashes) and from log files named with -d; and shows its help.

Run by the Windows tree's CTest with the Wine server running. The Linux
program is taken from ZENDREL_HOST_BIN, or from build/bin beside the source
(bash tools/run-tests.sh builds both).
"""

import json
import os
import shutil
import subprocess
import tempfile
import unittest

from wine_session import run_captured

BIN = os.environ.get("ZENDREL_BIN", "")
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
HOST_BIN = os.environ.get("ZENDREL_HOST_BIN", os.path.join(ROOT, "build", "bin"))
CHART_EXE = os.path.join(BIN, "ZendrelChart.exe")
CHART_HOST = os.path.join(HOST_BIN, "ZendrelChart")


def record(delimiter, hms, data, eol=b"\r\n"):
    return b"2026-12-24" + delimiter + hms + delimiter + data + eol


class WineChart(unittest.TestCase):
    def setUp(self):
        if not os.path.exists(CHART_HOST):
            self.skipTest("the Linux ZendrelChart is needed for the comparison and is not "
                          "built: build build/ first (or set ZENDREL_HOST_BIN); looked for "
                          + CHART_HOST)
        self.work = tempfile.mkdtemp(prefix="zendrel-wine-chart-")
        logs = os.path.join(self.work, "logs")
        os.mkdir(logs)
        # Two runs over three numbered files (one gone), every line end, a
        # record without a number and a cut last line.
        with open(os.path.join(logs, "run0000.txt"), "wb") as f:
            for i in range(40):
                f.write(record(b": ", b"05:00:%02d" % i, b"T=%d.5 H=4%d" % (20 + i % 3, i % 10)))
            f.write(b"Exit Code: 50 at 05:00:41 on 12-24-2026\r\n")
        with open(os.path.join(logs, "run0001.txt"), "wb") as f:
            f.write(record(b": ", b"06:10:00", b"OVERLOAD", b"\n"))
            for i in range(30):
                f.write(record(b": ", b"06:10:%02d" % (i + 1), b"T=-%d.25 H=5e1" % i, b"\r"))
        with open(os.path.join(logs, "run0003.txt"), "wb") as f:
            f.write(record(b": ", b"07:00:00", b"T=1 H=2", b"\n"))
            f.write(b"Exit Code: 61 at 07:00:01 on 12-24-2026\r\n2026-12-24: 07:0")
        with open(os.path.join(self.work, "lab.ini"), "wb") as f:
            f.write(b"PORTSTR=COM1:9600,N,8,1\r\nAPNDTIME=TRUE\r\nDELIMITER=COLLON\r\n"
                    b"FILESTR=%CHARTLOGS%\\run0000.txt\r\nSWITCHHRS=2\r\n")

    def tearDown(self):
        shutil.rmtree(self.work, ignore_errors=True)

    def run_both(self, *args):
        """The page of each program, each run in a copy of the folder."""
        pages = []
        for command in (["wine", CHART_EXE], [CHART_HOST]):
            folder = tempfile.mkdtemp(dir=self.work, prefix="run-")
            for name in ("logs", "lab.ini"):
                source = os.path.join(self.work, name)
                target = os.path.join(folder, name)
                (shutil.copytree if os.path.isdir(source) else shutil.copy)(source, target)
            env = dict(os.environ, CHARTLOGS="logs")
            result = run_captured(command + list(args), cwd=folder, env=env)
            self.assertEqual(result.returncode, 0, (command, result.stdout, result.stderr))
            self.assertIn(b"Chart written to: ", result.stdout)
            with open(os.path.join(folder, "out.html" if "-o" in args else "lab.html"), "rb") as f:
                pages.append(f.read())
        return pages

    def test_same_page_from_the_ini_file(self):
        windows, linux = self.run_both("lab.ini")
        self.assertTrue(windows == linux, "the pages differ")
        # Three files, 72 records: one without a number, a cut line not counted.
        self.assertIn(b"<title>lab.ini: 2026-12-24 05:00:00 to 2026-12-24 07:00:01, 72 records</title>",
                      linux)
        start = linux.index(b'<script type="application/json" id="chart-data">')
        data = json.loads(linux[linux.index(b">", start) + 1:linux.index(b"</script>", start)])
        self.assertEqual(data["readings"], 71)
        for text in ("72 records in 3 files (logs\\run0000.txt to logs\\run0003.txt), 2 run ends",
                     "1 record without a number skipped; 1 unfinished last line skipped"):
            self.assertIn(text, data["summary"])

    def test_same_page_from_named_logs(self):
        windows, linux = self.run_both("-d", "COLLON", "--field", "2", "-o", "out.html",
                                       "logs/run0000.txt", "logs/run0001.txt")
        self.assertTrue(windows == linux, "the pages differ")
        self.assertTrue(b'"readings":70,"series":[{"name":"H","unit":"","axis":1}]' in linux)

    def test_a_page_never_replaces_a_log(self):
        # Named differently, the same file: the file identity decides.
        log = os.path.join(self.work, "logs", "run0000.txt")
        with open(log, "rb") as f:
            before = f.read()
        result = run_captured(["wine", CHART_EXE, "-d", "COLLON", "-o", "LOGS\\RUN0000.TXT",
                               "logs/run0000.txt"], cwd=self.work)
        self.assertEqual(result.returncode, 5, result.stdout)
        self.assertIn(b"would replace a file it is made from", result.stdout)
        with open(log, "rb") as f:
            self.assertEqual(f.read(), before)

    def test_logs_and_page_under_a_folder_path_of_300_characters(self):
        # Past MAX_PATH the chart needs the long form as the receiver does:
        # the log is found, read, and the page written beside it.
        folder = "/".join(["long-folder-%02d" % i for i in range(20)]) + "x"
        self.assertEqual(len(folder), 300)
        os.makedirs(os.path.join(self.work, folder))
        with open(os.path.join(self.work, folder, "run0000.txt"), "wb") as f:
            f.write(record(b"\t", b"05:00:01", b"ST,GS,-   3.140 g") + record(b"\t", b"05:00:02", b"12,5"))
        result = run_captured(["wine", CHART_EXE, "-d", "TAB", "-o", folder + "/page.html",
                               folder + "/run0000.txt"], cwd=self.work)
        self.assertEqual(result.returncode, 0, result.stdout)
        with open(os.path.join(self.work, folder, "page.html"), "rb") as f:
            page = f.read()
        self.assertIn(b'"rows":[[1798088401,-3.14,null],[1798088402,12,5]]', page)

    def test_help(self):
        result = run_captured(["wine", CHART_EXE, "/?"])
        self.assertEqual(result.returncode, 0)
        self.assertTrue(result.stdout.startswith(b"Program Name: ZendrelChart\r\nProgram Vers: "),
                        result.stdout)

    def test_live_is_not_in_this_build(self):
        # The HTTP library is not packaged for Windows: --live says so.
        result = run_captured(["wine", CHART_EXE, "--live", "lab.ini"], cwd=self.work)
        self.assertEqual(result.returncode, 1, result.stdout)
        self.assertIn(b"this build of ZendrelChart has no live chart", result.stdout)
        result = run_captured(["wine", CHART_EXE, "--live", "--help"])
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertIn(b"This build has no live chart", result.stdout)


if __name__ == "__main__":
    unittest.main()
