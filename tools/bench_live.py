"""ZendrelChart --live under load: a log written as the receiver writes it
(dated records, COMMA, CR LF) at a steady rate while one client reads
/events; each record carries the moment it was written (CLOCK_MONOTONIC,
which every process on the machine shares), so the client's time of arrival
minus that is the record's latency. The server's CPU time and resident
memory come from /proc. A last phase opens the page in headless Chromium
and times the same at the page: from the write (wall clock) to the
page's script taking the event (the page's wall clock), 10 records a
second. Prints figures only.

    python3 tools/bench_live.py BIN_DIR [SECONDS]
"""

import json
import os
import shutil
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
os.environ.setdefault("ZENDREL_BIN", sys.argv[1] if len(sys.argv) > 1 else "")
from live_chart import EventStream, LiveChart  # noqa: E402
from live_browser import LiveBrowser  # noqa: E402

# Before the page's own scripts: every event the page gets is timed.
TIMING_HOOK = """
(function () {
  var Source = window.EventSource;
  window.zendrelArrivals = [];
  window.EventSource = function (url) {
    var source = new Source(url);
    source.addEventListener("message", function (event) {
      var now = Date.now();
      JSON.parse(event.data).rows.forEach(function (row) {
        if (row.length > 3) window.zendrelArrivals.push(now - row[3]);
      });
    });
    return source;
  };
  window.EventSource.prototype = Source.prototype;
  window.EventSource.CLOSED = Source.CLOSED;
})();
"""

TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def memory_kib(pid):
    found = {}
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            key, _, value = line.partition(":")
            if key in ("VmRSS", "VmHWM"):
                found[key] = int(value.split()[0])
    return found["VmRSS"], found["VmHWM"]


def record(n, written_us, written_wall_ms=None):
    at = 10 * 3600 + n // 1000  # the log's one-second times, as the receiver's
    extra = "" if written_wall_ms is None else " %d" % written_wall_ms
    return ("2026-12-25, %02d:%02d:%02d, %d %d%s\r\n" % (
        at // 3600 % 24, at // 60 % 60, at % 60, n, written_us, extra)).encode()


class Reader(threading.Thread):
    """Reads events and notes, for each record, when it arrived."""

    def __init__(self, stream):
        super().__init__(daemon=True)
        self.stream = stream
        self.latencies = []
        self.lock = threading.Lock()

    def run(self):
        try:
            while True:
                event = self.stream.next_event()
                now = time.monotonic_ns() // 1000
                if event["event"] != "message":
                    continue
                with self.lock:
                    for row in json.loads(event["data"])["rows"]:
                        self.latencies.append((now - row[2]) / 1000.0)
        except (EOFError, OSError):
            pass

    def take(self):
        with self.lock:
            taken, self.latencies = self.latencies, []
        return taken


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(p / 100.0 * (len(ordered) - 1))))]


def main():
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 10.0
    work = tempfile.mkdtemp(prefix="zendrel-bench-live-")
    log = os.path.join(work, "run.txt")
    n = 0
    with open(log, "wb") as f:
        f.write(record(n, time.monotonic_ns() // 1000))
    chart = LiveChart(["-d", "COMMA", "run.txt"], work)
    pid = chart.process.pid
    stream = EventStream(chart.port, after="0")
    reader = Reader(stream)
    reader.start()
    print("ZendrelChart --live, one client on /events, phases of %g s" % seconds)
    print("%-22s %12s %12s %10s %10s %10s" % ("phase", "median ms", "p99 ms", "records",
                                             "CPU %", "RSS MiB"))
    try:
        cpu = cpu_seconds(pid)
        started = time.monotonic()
        time.sleep(seconds)
        used = cpu_seconds(pid) - cpu
        rss, _ = memory_kib(pid)
        reader.take()
        print("%-22s %12s %12s %10s %10.2f %10.1f" % ("idle", "-", "-", 0,
                                                     100 * used / (time.monotonic() - started),
                                                     rss / 1024.0))
        with open(log, "ab", buffering=0) as f:
            for rate in (10, 1000):
                # Bursts every 10 ms at the high rate, one record at a time
                # at the low one: as a receiver flushes each record.
                per_write = max(1, rate // 100)
                interval = per_write / float(rate)
                cpu = cpu_seconds(pid)
                started = time.monotonic()
                next_write = started
                count = 0
                while time.monotonic() - started < seconds:
                    now_us = time.monotonic_ns() // 1000
                    f.write(b"".join(record(n + i + 1, now_us) for i in range(per_write)))
                    n += per_write
                    count += per_write
                    next_write += interval
                    pause = next_write - time.monotonic()
                    if pause > 0:
                        time.sleep(pause)
                deadline = time.monotonic() + 10
                latencies = []
                while len(latencies) < count and time.monotonic() < deadline:
                    latencies += reader.take()
                    time.sleep(0.05)
                used = cpu_seconds(pid) - cpu
                elapsed = time.monotonic() - started
                rss, peak = memory_kib(pid)
                print("%-22s %12.2f %12.2f %10d %10.2f %10.1f" % (
                    "%d records/s" % rate, percentile(latencies, 50), percentile(latencies, 99),
                    len(latencies), 100 * used / elapsed, rss / 1024.0))
            # The page: the same records, with the wall clock of the write.
            browser = LiveBrowser()
            try:
                target = browser.call("Target.createTarget", url="about:blank")["targetId"]
                session = browser.call("Target.attachToTarget", targetId=target,
                                       flatten=True)["sessionId"]
                browser.call("Page.enable", session=session)
                browser.call("Page.addScriptToEvaluateOnNewDocument", session=session,
                             source=TIMING_HOOK)
                from live_browser import Page
                page = Page(browser, session)
                page.goto(chart.url)
                # A first record with the third number makes the page load
                # again (a new series); the timing starts after it.
                n += 1
                f.write(record(n, time.monotonic_ns() // 1000, time.time_ns() // 1000000))
                page.wait_for("document.body && document.body.dataset.series === '3' && "
                              "document.body.dataset.liveState === 'connected'", timeout=60)
                page.evaluate("window.zendrelArrivals.length = 0")
                count = int(10 * seconds)
                started = time.monotonic()
                for i in range(count):
                    n += 1
                    f.write(record(n, time.monotonic_ns() // 1000, time.time_ns() // 1000000))
                    pause = started + (i + 1) / 10.0 - time.monotonic()
                    if pause > 0:
                        time.sleep(pause)
                page.wait_for("window.zendrelArrivals.length >= %d" % count, timeout=30)
                arrivals = page.evaluate("window.zendrelArrivals")
                print("%-22s %12.2f %12.2f %10d %10s %10s" % (
                    "10 records/s, page", percentile(arrivals, 50), percentile(arrivals, 99),
                    len(arrivals), "-", "-"))
            finally:
                browser.close()
        print("peak RSS %.1f MiB; the page's figures have the wall clock's millisecond steps"
              % (peak / 1024.0))
    finally:
        stream.close()
        chart.stop()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
