"""ZendrelChart on large logs: records read per second and the peak memory
(resident set) of the run, the page's size and the time it takes to draw in
headless Chromium. Prints figures only; sets no pass or fail.

A balance's log is written as the receiver writes it (dated records, TAB,
CR LF, one reading a second, a run end every 100 000 records). A size in
records (1M, 10M, or a plain count) is charted from an INI file over the
receiver's hourly numbered files; a size in bytes (1GB, 500MB) is one file
of that size, charted with -d.

    python3 tools/bench_chart.py BIN_DIR [SIZE...]   (default 1M 10M 1GB)
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from chart_browser import drawn_page  # noqa: E402

PER_FILE = 3600
PER_RUN = 100000
START = 1798070400  # 2026-12-24 00:00:00 as the wall clock reads it


def parse_size(text):
    """(records, bytes): one of them 0."""
    units = {"K": 10**3, "M": 10**6, "G": 10**9}
    upper = text.upper()
    if upper.endswith("B"):
        number = upper[:-1]
        factor = units.get(number[-1:], 1)
        return 0, int(float(number.rstrip("KMG")) * factor)
    factor = units.get(upper[-1:], 1)
    return int(float(upper.rstrip("KMG")) * factor), 0


class LogWriter:
    """Records and run ends of a balance, one a second, into the current file."""

    def __init__(self):
        self.t = START
        self.count = 0
        self.weight = 12.345
        self.day = None
        self.day_text = b""

    def stamp(self):
        day = self.t // 86400
        if day != self.day:
            self.day = day
            tm = time.gmtime(self.t)
            self.day_text = b"%04d-%02d-%02d" % (tm.tm_year, tm.tm_mon, tm.tm_mday)
        s = self.t % 86400
        return self.day_text, s // 3600, s // 60 % 60, s % 60

    def chunk(self, records):
        """The bytes of the next records (with their run ends)."""
        parts = []
        for _ in range(records):
            day, h, m, s = self.stamp()
            # A slow drift with a rare spike, in the balance's fixed-width form.
            self.weight += ((self.count * 7919) % 41 - 20) * 1e-4
            value = self.weight + (5.0 if self.count % 100003 == 77 else 0.0)
            parts.append(b"%s\t%02d:%02d:%02d\tST,GS,%+010.3f,g\r\n" % (day, h, m, s, value))
            self.t += 1
            self.count += 1
            if self.count % PER_RUN == 0:
                month_day = day[5:7] + b"-" + day[8:10] + b"-" + day[0:4]
                parts.append(b"Exit Code: 50 at %02d:%02d:%02d on %s\r\n" % (h, m, s, month_day))
                self.t += 600  # ten minutes until the next run
        return b"".join(parts)


def write_numbered(folder, records):
    writer = LogWriter()
    for first in range(0, records, PER_FILE):
        with open(os.path.join(folder, "bal%04d.txt" % (first // PER_FILE % 10000)), "wb") as out:
            out.write(writer.chunk(min(PER_FILE, records - first)))
    with open(os.path.join(folder, "bal.ini"), "wb") as f:
        f.write(b"PORTSTR=COM1:9600,N,8,1\r\nAPNDTIME=TRUE\r\nFILESTR=bal0000.txt\r\nSWITCHHRS=1\r\n")
    return records, ["bal.ini"]


def write_one_file(folder, size):
    writer = LogWriter()
    written = 0
    with open(os.path.join(folder, "bal.txt"), "wb") as out:
        while written < size:
            data = writer.chunk(10000)
            out.write(data)
            written += len(data)
    return writer.count, ["-d", "TAB", "bal.txt"]


def run_measured(command, folder):
    """(seconds, peak resident MB, output) of one run."""
    start = time.monotonic()
    process = subprocess.Popen(command, cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    output = process.stdout.read()
    _, status, usage = os.wait4(process.pid, 0)
    elapsed = time.monotonic() - start
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0:
        sys.exit("ZendrelChart failed (%d): %s" % (process.returncode, output.decode()))
    return elapsed, usage.ru_maxrss / 1024, output  # ru_maxrss is in KiB on Linux


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    chart = os.path.join(sys.argv[1], "ZendrelChart")
    sizes = sys.argv[2:] or ["1M", "10M", "1GB"]
    print("%8s %10s %8s %9s %12s %12s %9s %8s" % ("size", "records", "log MB", "chart s",
                                                  "records/s", "peak RSS MB", "page KB", "draw ms"))
    for size in sizes:
        records, size_bytes = parse_size(size)
        folder = tempfile.mkdtemp(prefix="zendrel-bench-chart-")
        try:
            if size_bytes:
                records, args = write_one_file(folder, size_bytes)
            else:
                records, args = write_numbered(folder, records)
            log_bytes = sum(os.path.getsize(os.path.join(folder, n))
                            for n in os.listdir(folder) if n.endswith(".txt"))
            # The logs are in the page cache after writing: both runs read
            # them from memory, so the figure is the chart's own speed.
            elapsed, peak, _ = run_measured([chart] + args, folder)
            page = os.path.join(folder, "bal.html")
            body, _, _, _ = drawn_page(page)
            if body.get("data-state") != "drawn":
                sys.exit("the page did not draw: %r" % body)
            print("%8s %10d %8.0f %9.2f %12.0f %12.1f %9.0f %8s"
                  % (size, records, log_bytes / 1e6, elapsed, records / elapsed, peak,
                     os.path.getsize(page) / 1024, body.get("data-draw-ms")))
            sys.stdout.flush()
        finally:
            shutil.rmtree(folder, ignore_errors=True)
    print("chart s: one run of ZendrelChart (logs read, page written); peak RSS: the run's"
          " largest resident set (getrusage); draw ms: page script start to the first drawn"
          " chart in headless Chromium")


if __name__ == "__main__":
    main()
