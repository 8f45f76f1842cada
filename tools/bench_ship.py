#!/usr/bin/env python3
"""Measures ZendrelShip against a local mosquitto (started here, on a free
loopback port, with a configuration of its own) and prints the figures:

  1. records a second, QoS 1: a log of N records written beforehand, the
     time from the shipper's start until the subscriber has every one;
  2. latency from a record's write into the log to its arrival at a
     subscriber (median and 99th percentile), at a steady rate;
  3. the shipper's memory (resident set) while the broker is away for a
     while and records keep coming at 1000 a second, and the time it takes
     to catch up once the broker is back.

    python3 tools/bench_ship.py [--bin build/bin] [--records 50000]
                                [--outage 60] [--rate 1000]

Not a test: it checks nothing, it prints what it measured.
"""

import argparse
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))

from ship_harness import Broker, wait_for  # noqa: E402


def record(n, stamp=None):
    text = "2026-12-25\t10:00:00\t%05d %s" % (n, stamp if stamp is not None else "21.5")
    return (text + "\r\n").encode()


class LiveSubscriber:
    """mosquitto_sub read line by line as messages arrive, each stamped
    with its arrival time."""

    def __init__(self, broker, client_id):
        self.process = subprocess.Popen(
            ["mosquitto_sub", "-h", "127.0.0.1", "-p", str(broker.port), "-q", "1", "-c",
             "-i", client_id, "-t", "zendrel/#", "-F", "%p"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, bufsize=0)
        self.arrivals = []
        self.keys = set()
        threading.Thread(target=self._read, daemon=True).start()
        wait_for(lambda: "as " + client_id in broker.log_text(), "the subscriber", 20)

    def _read(self):
        for line in self.process.stdout:
            now = time.time()
            message = json.loads(line)
            self.keys.add((message["file"], message["offset"]))
            self.arrivals.append((now, message["text"]))

    def stop(self):
        self.process.terminate()
        self.process.wait()
        self.process.stdout.close()


def rss_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def start_shipper(binary, work, log_name):
    return subprocess.Popen([os.path.join(binary, "ZendrelShip"), "--config", "ship.conf",
                             "--state", "positions", "-d", "TAB", log_name], cwd=work,
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)


def stop(process):
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        process.wait()


def throughput(binary, work, broker, count):
    log = os.path.join(work, "bulk.txt")
    with open(log, "wb") as f:
        for n in range(count):
            f.write(record(n))
    subscriber = LiveSubscriber(broker, "bench-bulk")
    start = time.monotonic()
    shipper = start_shipper(binary, work, "bulk.txt")
    wait_for(lambda: len(subscriber.keys) >= count, "the bulk records", 600)
    elapsed = time.monotonic() - start
    stop(shipper)
    subscriber.stop()
    print("throughput: %d records in %.2f s: %.0f records/s (QoS 1, inflight 100)"
          % (count, elapsed, count / elapsed))


def latency(binary, work, broker, rate, seconds=10):
    log = os.path.join(work, "live.txt")
    open(log, "wb").close()
    subscriber = LiveSubscriber(broker, "bench-live")
    shipper = start_shipper(binary, work, "live.txt")
    time.sleep(1)  # connected and caught up on the empty log
    total = int(rate * seconds)
    with open(log, "ab", buffering=0) as f:
        begin = time.monotonic()
        for n in range(total):
            due = begin + n / rate
            while time.monotonic() < due:
                time.sleep(max(0, min(0.001, due - time.monotonic())))
            f.write(record(n, "%.6f" % time.time()))
    wait_for(lambda: len(subscriber.arrivals) >= total, "the live records", 120)
    delays = sorted((arrived - float(text.split()[-1])) * 1000
                    for arrived, text in subscriber.arrivals)
    p99 = delays[min(len(delays) - 1, int(len(delays) * 0.99))]
    print("latency at %d records/s: median %.1f ms, 99th percentile %.1f ms (%d records)"
          % (rate, statistics.median(delays), p99, len(delays)))
    stop(shipper)
    subscriber.stop()


def outage(binary, work, broker, rate, seconds):
    log = os.path.join(work, "outage.txt")
    open(log, "wb").close()
    subscriber = LiveSubscriber(broker, "bench-outage")
    shipper = start_shipper(binary, work, "outage.txt")
    time.sleep(1)
    before = rss_kib(shipper.pid)
    broker.stop()
    total = int(rate * seconds)
    peak = before
    with open(log, "ab", buffering=0) as f:
        begin = time.monotonic()
        for n in range(total):
            due = begin + n / rate
            while time.monotonic() < due:
                time.sleep(max(0, min(0.001, due - time.monotonic())))
            f.write(record(n))
            if n % rate == 0:
                peak = max(peak, rss_kib(shipper.pid))
    peak = max(peak, rss_kib(shipper.pid))
    back = time.monotonic()
    broker.start()
    wait_for(lambda: len(subscriber.keys) >= total, "the records of the outage", 600)
    caught_up = time.monotonic() - back
    print("outage of %d s at %d records/s: shipper RSS %d KiB before, at most %d KiB during; "
          "%d records delivered %.1f s after the broker came back"
          % (seconds, rate, before, peak, total, caught_up))
    stop(shipper)
    subscriber.stop()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", default=os.path.join(ROOT, "build", "bin"))
    parser.add_argument("--records", type=int, default=50000)
    parser.add_argument("--outage", type=int, default=60)
    parser.add_argument("--rate", type=int, default=1000)
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="zendrel-bench-ship-")
    broker = Broker(work)
    with open(os.path.join(work, "ship.conf"), "w") as f:
        f.write("broker = mqtt://127.0.0.1:%d\nhost = bench\nretry_max = 1\n" % broker.port)
    try:
        throughput(args.bin, work, broker, args.records)
        for rate in (10, args.rate):
            latency(args.bin, work, broker, rate, seconds=10 if rate > 10 else 20)
        outage(args.bin, work, broker, args.rate, args.outage)
    finally:
        broker.stop()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
