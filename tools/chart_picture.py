"""Makes the README's picture of a chart (docs/chart.png): a weather
station's log as the receiver writes it (dated TAB records such as
"T=21.47C TD=10.2C RH=48.0%", one a second), with a run that ends by the
exit key and one cut off by a power failure, charted by ZendrelChart and
shot in headless Chromium at 1280x720.

    python3 tools/chart_picture.py BIN_DIR [PICTURE.png]   (default docs/chart.png)
"""

import math
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
from chart_browser import screenshot  # noqa: E402

START = 1798088400  # 2026-12-24 05:00:00 as the wall clock reads it


def stamp(t):
    tm = time.gmtime(t)
    return "%04d-%02d-%02d\t%02d:%02d:%02d" % (tm.tm_year, tm.tm_mon, tm.tm_mday,
                                               tm.tm_hour, tm.tm_min, tm.tm_sec)


def write_log(path):
    rng = random.Random(7)
    lines = []
    t = START
    for i in range(3 * 3600):
        temp = 21.5 + 1.8 * math.sin(i / 1500) + rng.uniform(-0.04, 0.04)
        hum = 44 + 9 * math.cos(i / 2100) + rng.uniform(-0.3, 0.3)
        dew = temp - (100 - hum) / 5
        lines.append("%s\tT=%.2fC TD=%.2fC RH=%.1f%%" % (stamp(t), temp, dew, hum))
        t += 1
        if i == 3600:  # the exit key, and a new run five minutes later
            lines.append("Exit Code: 50 at %s on 12-24-2026" % stamp(t)[11:])
            t += 300
        if i == 7200:  # a power cut: no closing line
            t += 600
    with open(path, "w", newline="") as f:
        f.write("\r\n".join(lines) + "\r\n")


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    chart = os.path.join(os.path.abspath(sys.argv[1]), "ZendrelChart")
    picture = sys.argv[2] if len(sys.argv) == 3 else os.path.join(ROOT, "docs", "chart.png")
    folder = tempfile.mkdtemp(prefix="zendrel-chart-picture-")
    try:
        write_log(os.path.join(folder, "station0000.txt"))
        with open(os.path.join(folder, "station.ini"), "w", newline="") as f:
            f.write("PORTSTR=COM1:9600,N,8,1\r\nAPNDTIME=TRUE\r\nFILESTR=station0000.txt\r\n")
        subprocess.run([chart, "station.ini"], cwd=folder, check=True, stdout=subprocess.DEVNULL)
        screenshot(os.path.join(folder, "station.html"), picture, size=(1280, 720))
        print(picture)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
