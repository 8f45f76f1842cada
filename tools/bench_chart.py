"""ZendrelChart on large logs: records parsed per second, page size, and the
time the page takes to draw in headless Chromium. Prints figures only.

For each size a balance's log is written as the receiver writes it (dated
records, TAB, CR LF, one reading a second, a new numbered file every hour
and a run end every 100 000 records), then charted from its INI file.

    python3 tools/bench_chart.py BIN_DIR [RECORDS...]   (default 10000 100000 1000000)
"""

import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from chart_browser import drawn_page  # noqa: E402

PER_FILE = 3600
PER_RUN = 100000


def write_logs(folder, records):
    rng = random.Random(records)
    t = 1798070400  # 2026-12-24 00:00:00 as the wall clock reads it
    weight = 12.345
    out = None
    for i in range(records):
        if i % PER_FILE == 0:
            if out:
                out.close()
            out = open(os.path.join(folder, "bal%04d.txt" % (i // PER_FILE % 10000)), "wb")
        weight += rng.uniform(-0.002, 0.002)
        value = weight + (5.0 if rng.random() < 1e-5 else 0.0)  # a rare spike
        tm = time.gmtime(t)
        out.write(b"%04d-%02d-%02d\t%02d:%02d:%02d\tST,GS,%+010.3f,g\r\n"
                  % (tm.tm_year, tm.tm_mon, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, value))
        t += 1
        if (i + 1) % PER_RUN == 0 or i + 1 == records:
            out.write(b"Exit Code: 50 at %02d:%02d:%02d on %02d-%02d-%04d\r\n"
                      % (tm.tm_hour, tm.tm_min, tm.tm_sec, tm.tm_mon, tm.tm_mday, tm.tm_year))
            t += 600  # ten minutes until the next run
    out.close()
    with open(os.path.join(folder, "bal.ini"), "wb") as f:
        f.write(b"PORTSTR=COM1:9600,N,8,1\r\nAPNDTIME=TRUE\r\nFILESTR=bal0000.txt\r\nSWITCHHRS=1\r\n")


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    chart = os.path.join(sys.argv[1], "ZendrelChart")
    sizes = [int(n) for n in sys.argv[2:]] or [10000, 100000, 1000000]
    print("%10s %8s %12s %12s %10s %10s %12s" % ("records", "log MB", "chart s", "records/s",
                                                  "page KB", "draw ms", "browser s"))
    for records in sizes:
        folder = tempfile.mkdtemp(prefix="zendrel-bench-chart-")
        try:
            write_logs(folder, records)
            log_bytes = sum(os.path.getsize(os.path.join(folder, n))
                            for n in os.listdir(folder) if n.endswith(".txt"))
            best = None
            for _ in range(3):
                start = time.monotonic()
                result = subprocess.run([chart, "bal.ini"], cwd=folder, stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT)
                elapsed = time.monotonic() - start
                if result.returncode != 0:
                    sys.exit("ZendrelChart failed: " + result.stdout.decode())
                best = elapsed if best is None else min(best, elapsed)
            page = os.path.join(folder, "bal.html")
            start = time.monotonic()
            body, _, _, _ = drawn_page(page)
            browser = time.monotonic() - start
            if body.get("data-state") != "drawn":
                sys.exit("the page did not draw: %r" % body)
            print("%10d %8.1f %12.2f %12.0f %10.0f %10s %12.2f"
                  % (records, log_bytes / 1e6, best, records / best,
                     os.path.getsize(page) / 1024, body.get("data-draw-ms"), browser))
        finally:
            shutil.rmtree(folder, ignore_errors=True)
    print("chart s: best of 3 runs of ZendrelChart (INI file, every numbered file, page written);"
          " draw ms: page script start to the first drawn chart; browser s: the whole headless"
          " Chromium run")


if __name__ == "__main__":
    main()
