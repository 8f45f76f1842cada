"""ZendrelChart --live end to end: the receiver logs what a pseudo-terminal
instrument sends and a page in headless Chromium grows with it, across the
receiver's restarts (each one the next numbered file), its hourly switches
(its clock sped up by libfaketime) and a restart of the live server; /events read directly for resuming by Last-Event-ID, whole
records only and a log cut shorter; pause, CSV and the bounded page; hostile
requests; the command line's failures.

The screenshot of the live page is kept as a CI artifact in
<build>/test-artifacts/chart_live.png (the README's picture).
"""

import json
import math
import os
import resource
import socket
import subprocess
import time
import unittest

import exit_status
from live_browser import LiveBrowser
from live_chart import CHART, EventStream, LiveChart, request
from zendrel_harness import (BIN, Device, Run, Terminal, Workspace, ini, start_simulator,
                             stop_simulator)

ARTIFACTS = os.path.join(os.path.dirname(os.path.abspath(BIN)), "test-artifacts")


def record(second, *values):
    """A record as the receiver writes it with APNDTIME and COMMA, second
    seconds after 10:00 (at most 14 hours)."""
    at = 10 * 3600 + second
    return ("2026-12-25, %02d:%02d:%02d, %s\r\n" % (
        at // 3600, at // 60 % 60, at % 60, " ".join(str(v) for v in values))).encode()


def rows(event):
    return json.loads(event["data"])["rows"]


def wait_for_lines(path, count, timeout=20):
    """The lines of a file that a browser is saving, once it has them all."""
    deadline = time.monotonic() + timeout
    lines = None
    while time.monotonic() < deadline:
        if os.path.exists(path):
            with open(path) as f:
                lines = f.read().splitlines()
            if len(lines) == count:
                return lines
        time.sleep(0.05)
    raise AssertionError("%s never had %d lines: %r" % (path, count, lines))


class LiveCase(unittest.TestCase):
    def setUp(self):
        self.work = Workspace()
        self.charts = []

    def tearDown(self):
        for chart in self.charts:
            chart.kill()
        self.work.remove()

    def live(self, *args, port=None):
        chart = LiveChart(args, self.work.path, port=port)
        self.charts.append(chart)
        return chart

    def append(self, name, data):
        with open(os.path.join(self.work.path, name), "ab") as f:
            f.write(data)


class PageFollowsTheReceiver(LiveCase):
    def test_readings_appear_across_receiver_and_server_restarts(self):
        device = Device()
        terminal = Terminal()
        os.mkdir(os.path.join(self.work.path, "logs"))
        self.work.write("lab.ini", ini(PORTSTR=device.portstr(), FILESTR="logs/run0000.txt",
                                       SWITCHHRS=1, APNDTIME="TRUE", DELIMITER="COMMA"))
        # Started before the receiver: the log does not exist yet.
        chart = self.live("lab.ini")
        self.assertIn(b"Waiting for readings in: logs/run0000.txt", chart.output)
        sent = []
        runs = []

        def receiver_run():
            run = Run(["lab.ini"], self.work.path, terminal)
            runs.append(run)
            run.wait_port_open(device)
            return run

        def send(*temperatures):
            for t in temperatures:
                sent.append(t)
                device.send(b"%05d %.1f\r\n" % (len(sent), t))

        def drawn(page):
            return "JSON.stringify(zendrelLive.values(1)) === JSON.stringify(%s)" % json.dumps(sent)

        browser = LiveBrowser()
        try:
            page = browser.open(chart.url)
            page.wait_for("document.body.dataset.liveState === 'connected'")
            run = receiver_run()
            # The first readings make the empty page load again with a chart.
            send(21.5, 21.6, 21.7)
            page.wait_for(drawn(page), what="the first run's readings")
            self.assertEqual(page.evaluate("document.body.dataset.state"), "drawn")
            device.send(b"\x04")
            self.assertEqual(run.finish(timeout=30), exit_status.kExitEotReceived, terminal.screen)
            page.wait_for("zendrelLive.runEnds() === 1", what="the first run's end")

            # The next run writes the next numbered file.
            run = receiver_run()
            send(22.0, -3.5)
            page.wait_for(drawn(page), what="the second run's readings")
            self.assertTrue(os.path.exists(os.path.join(self.work.path, "logs/run0001.txt")))
            # The header's range reaches the newest reading, not the load's.
            date, time = self.work.read("logs/run0001.txt").splitlines()[-1].split(b",")[:2]
            newest = " to %s %s" % (date.strip().decode(), time.strip().decode())
            page.wait_for("document.getElementById('title').textContent.endsWith(%s)"
                          % json.dumps(newest), what="the header's range to" + newest)

            # The server goes away; the receiver logs on; the server comes
            # back on the same port and the page resumes without a gap or a
            # reading twice.
            port = chart.port
            self.assertEqual(chart.stop(), exit_status.kExitSuccess, chart.output)
            self.assertIn(b"Live chart stopped.", chart.output)
            page.wait_for("document.body.dataset.liveState === 'reconnecting'")
            self.assertEqual(page.evaluate("document.getElementById('live-status').textContent"),
                             "Live: connection lost, reconnecting")
            send(23.3, 24.0)
            device.wait_until_read()
            chart = self.live("lab.ini", port=port)
            page.wait_for(drawn(page), what="the readings logged while the server was away")
            page.wait_for("document.body.dataset.liveState === 'connected'")
            send(25.5)
            page.wait_for(drawn(page), what="a reading after the server's restart")
            device.send(b"\x04")
            self.assertEqual(run.finish(timeout=30), exit_status.kExitEotReceived, terminal.screen)
            page.wait_for("zendrelLive.runEnds() === 2", what="the second run's end")
        finally:
            browser.close()
            for run in runs:
                run.kill()
            device.close()
            terminal.close()
        self.assertEqual(chart.stop(), exit_status.kExitSuccess, chart.output)


class HourlySwitch(LiveCase):
    def test_the_page_follows_the_receiver_to_the_next_numbered_files(self):
        # The receiver's clock sped up by libfaketime (an hour a second), so
        # that its hour changes, and with SWITCHHRS=1 its switches to the
        # next numbered file, come while the page is open.
        simulator, path = start_simulator("--rate", "20", "--count", "80", "--eot", "--wait-open")
        os.mkdir(os.path.join(self.work.path, "logs"))
        self.work.write("lab.ini", ini(PORTSTR=path + ":9600,N,8,1,CS0,DS0,CD0",
                                       FILESTR="logs/run0000.txt", SWITCHHRS=1,
                                       APNDTIME="TRUE", DELIMITER="TAB"))
        chart = self.live("lab.ini")
        browser = LiveBrowser()
        env = dict(os.environ)
        # libfaketime is preloaded ahead of a sanitized build's runtime.
        env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS"),
                                                     "verify_asan_link_order=0"]))
        receiver = None
        try:
            page = browser.open(chart.url)
            page.wait_for("document.body.dataset.liveState === 'connected'")
            receiver = subprocess.Popen(
                ["faketime", "-f", "@2026-12-25 10:59:30 x3600", os.path.join(BIN, "Zendrel"),
                 "lab.ini"], cwd=self.work.path, stdin=subprocess.DEVNULL,
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
            self.assertEqual(receiver.wait(timeout=120), exit_status.kExitEotReceived)
            page.wait_for("JSON.stringify(zendrelLive.values(0)) === JSON.stringify(%s)"
                          % json.dumps(list(range(80))), what="every reading, in order")
            page.wait_for("zendrelLive.runEnds() === 1")
        finally:
            browser.close()
            if receiver is not None and receiver.poll() is None:
                receiver.kill()
                receiver.wait()
            stop_simulator(simulator)
        logs = sorted(os.listdir(os.path.join(self.work.path, "logs")))
        self.assertGreaterEqual(len(logs), 3, logs)
        self.assertEqual(chart.stop(), exit_status.kExitSuccess, chart.output)


class EventsReadDirectly(LiveCase):
    def test_resume_whole_records_and_a_log_cut_shorter(self):
        self.work.write("a.txt", record(1, 10) + record(2, 20))
        chart = self.live("-d", "COMMA", "a.txt")
        stream = EventStream(chart.port, after="0")
        self.assertEqual(stream.status, 200)
        self.assertIn("Content-Type: text/event-stream", stream.headers)
        first = stream.next_event()
        self.assertEqual([r[1] for r in rows(first)], [10, 20])
        self.assertEqual(first["id"], "0.0.0.%d" % len(record(1, 10)))

        # A line is sent only once it is whole.
        self.append("a.txt", record(3, 30) + record(4, 4)[:-3])
        self.assertEqual([r[1] for r in rows(stream.next_event())], [30])
        self.append("a.txt", record(4, 42)[-4:])
        self.assertEqual([r[1] for r in rows(stream.next_event())], [42])

        # A new run appending to the same file: its end, then its records.
        self.append("a.txt", b"Exit Code: 50 at 10:00:05 on 12-25-2026\r\n" + record(6, 60))
        event = stream.next_event()
        while "60" not in event["data"]:
            event = stream.next_event()
        batch = json.loads(event["data"])
        if batch["ends"]:
            self.assertEqual(batch["ends"][0]["code"], 50)
        self.assertEqual(rows(event)[-1][1], 60)

        # A page that had only the first event resumes right after it.
        again = EventStream(chart.port, last_event_id=first["id"])
        self.assertEqual([r[1] for r in rows(again.next_event())], [30, 42, None, 60])
        again.close()

        # An id the server never gave, or anything else: start again.
        for bad in ("0.0.0.5", "7", "0.0.0.99999999999999999999", "../../etc/passwd"):
            lost = EventStream(chart.port, last_event_id=bad)
            self.assertEqual(lost.next_event()["event"], "resync", bad)
            lost.close()

        # The log is cut shorter: every page starts again.
        self.work.write("a.txt", record(9, 90))
        self.assertEqual(stream.next_event()["event"], "resync")
        stream.close()
        fresh = EventStream(chart.port, after="1")
        self.assertEqual([r[1] for r in rows(fresh.next_event())], [90])
        fresh.close()
        self.assertEqual(chart.stop(), exit_status.kExitSuccess, chart.output)
        self.assertRegex(chart.output, rb"Log file (truncated|replaced|changed), read again from its start: a.txt")


class StalledPage(LiveCase):
    def test_a_page_that_takes_nothing_holds_up_no_other(self):
        self.work.write("a.txt", record(0, 0))
        chart = self.live("-d", "COMMA", "a.txt")
        # A page that reads nothing, with a small receive buffer so that the
        # server's writes to it block soon.
        stalled = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        stalled.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        stalled.connect(("127.0.0.1", chart.port))
        stalled.sendall(b"GET /events?after=0 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
        reader = EventStream(chart.port, after="0")
        many = 20000
        self.append("a.txt", b"".join(record(1 + i, i) for i in range(many)))
        got = []
        while len(got) < many + 1:
            got += [r[1] for r in rows(reader.next_event())]
        self.assertEqual(got, [0] + list(range(many)))
        reader.close()
        stalled.close()
        self.assertEqual(chart.stop(), exit_status.kExitSuccess, chart.output)


class PageControls(LiveCase):
    def test_pause_csv_and_a_bounded_page(self):
        self.work.write("a.txt", b"".join(record(i, 20 + i / 10) for i in range(10)))
        chart = self.live("-d", "COMMA", "a.txt")
        downloads = os.path.join(self.work.path, "downloads")
        os.mkdir(downloads)
        browser = LiveBrowser(downloads=downloads)
        try:
            page = browser.open(chart.url)
            page.wait_for("document.body.dataset.liveState === 'connected'")
            self.assertEqual(page.evaluate("zendrelLive.drawnRows()"), 10)

            # Paused: readings keep coming, the view stays as it was.
            page.evaluate("document.getElementById('live-pause').click()")
            self.append("a.txt", b"".join(record(i, 20 + i / 10) for i in range(10, 15)))
            page.wait_for("document.body.dataset.liveReadings === '5'")
            self.assertEqual(page.evaluate("zendrelLive.drawnRows()"), 10)
            self.assertEqual(page.evaluate("document.body.dataset.liveState"), "paused")
            page.evaluate("document.getElementById('live-pause').click()")
            page.wait_for("zendrelLive.drawnRows() === 15")

            page.evaluate("document.getElementById('live-csv').click()")
            lines = wait_for_lines(os.path.join(downloads, "chart.csv"), 16)
            self.assertEqual(lines[0], "time,field 1")
            self.assertEqual(lines[1], "2026-12-25 10:00:00,20")
            self.assertEqual(lines[15], "2026-12-25 10:00:14,21.4")

            # A long run: the page keeps a bounded number of rows, and the
            # spike among them.
            many = 45000
            self.append("a.txt", b"".join(
                record(15 + i, 80 if i == 31337 else round(20 + 5 * math.sin(i / 2000), 2))
                for i in range(many)))
            page.wait_for("document.body.dataset.liveReadings === '%d'" % (5 + many), timeout=60)
            held = page.evaluate("zendrelLive.values(0).length")
            limit = page.evaluate("JSON.parse(document.getElementById('live-config').textContent).maxPoints")
            self.assertLessEqual(held, 2 * limit)
            self.assertEqual(page.evaluate("Math.max.apply(null, zendrelLive.values(0))"), 80)
            page.screenshot(os.path.join(ARTIFACTS, "chart_live.png"))
        finally:
            browser.close()
        self.assertEqual(chart.stop(), exit_status.kExitSuccess, chart.output)


class HostileRequests(LiveCase):
    def test_refused_without_harm(self):
        self.work.write("a.txt", record(1, 10))
        chart = self.live("-d", "COMMA", "a.txt")
        port = chart.port
        host = b"Host: 127.0.0.1:%d\r\n" % port
        cases = [
            (b"GET /" + b"a" * 100000 + b" HTTP/1.1\r\n" + host + b"\r\n", (400, 414)),
            (b"GET /../a.txt HTTP/1.1\r\n" + host + b"\r\n", (404,)),
            (b"GET /a.txt HTTP/1.1\r\n" + host + b"\r\n", (404,)),
            (b"GET /%2e%2e/%2e%2e/etc/passwd HTTP/1.1\r\n" + host + b"\r\n", (404,)),
            (b"POST / HTTP/1.1\r\n" + host + b"Content-Length: 3\r\n\r\nabc", (405,)),
            (b"PUT /events HTTP/1.1\r\n" + host + b"Content-Length: 0\r\n\r\n", (405,)),
            (b"GET / HTTP/1.1\r\nHost: attacker.example\r\n\r\n", (421,)),
            (b"\x00\xff garbage\r\n\r\n", (0, 400)),
        ]
        for text, statuses in cases:
            status, head, body = request(port, text)
            self.assertIn(status, statuses, text[:60])
            self.assertNotIn(b"2026-12-25", body, text[:60])
            self.assertNotIn(b"root:", body, text[:60])

        # 1000 connections asking for the events: the pages allowed get
        # them, every other one a clear refusal.
        soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
        resource.setrlimit(resource.RLIMIT_NOFILE, (max(soft, min(hard, 4096)), hard))
        socks = []
        try:
            for _ in range(1000):
                s = socket.create_connection(("127.0.0.1", port), timeout=60)
                s.sendall(b"GET /events?after=0 HTTP/1.1\r\n" + host + b"\r\n")
                socks.append(s)
            statuses = {}
            for s in socks:
                head = b""
                while b"\r\n\r\n" not in head:
                    chunk = s.recv(4096)
                    if not chunk:
                        break
                    head += chunk
                code = int(head.split(b" ", 2)[1]) if head.startswith(b"HTTP/1.1 ") else 0
                statuses[code] = statuses.get(code, 0) + 1
                if code == 503:
                    self.assertIn(b"Too many live pages are open (16 at most)", head + s.recv(4096))
            self.assertEqual(statuses.get(200), 16, statuses)
            self.assertEqual(statuses.get(503), 1000 - 16, statuses)
        finally:
            for s in socks:
                s.close()
            resource.setrlimit(resource.RLIMIT_NOFILE, (soft, hard))

        # Once those pages are gone, a page is served and gets its events.
        self.assertEqual(request(port, b"GET / HTTP/1.1\r\n" + host + b"Connection: close\r\n\r\n")[0], 200)
        stream = self.wait_for_a_place(port)
        self.assertEqual([r[1] for r in rows(stream.next_event())], [10])
        stream.close()
        self.assertEqual(chart.stop(), exit_status.kExitSuccess, chart.output)

    def wait_for_a_place(self, port):
        # The server notices a page that went away at its next keep-alive
        # write: a few seconds. Refusals in the meantime are expected and
        # printed.
        deadline = time.monotonic() + 60
        while True:
            stream = EventStream(port, after="0")
            if stream.status == 200:
                return stream
            stream.close()
            print("events refused (%d) while the closed pages are noticed; asking again" % stream.status)
            if time.monotonic() > deadline:
                raise AssertionError("no place for a page after the flood")
            time.sleep(0.5)


class CommandLine(LiveCase):
    def run_chart(self, *args):
        result = subprocess.run([CHART] + list(args), cwd=self.work.path, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)
        return result.returncode, result.stdout

    def test_failures_have_their_statuses(self):
        self.work.write("nolog.ini", ini(PORTSTR="COM1:9600,N,8,1"))
        self.work.write("a.txt", record(1, 1))
        code, out = self.run_chart("--live", "--port", "0", "a.txt")
        self.assertEqual(code, exit_status.kExitChartUsage, out)
        self.assertIn(b"--port needs a port number from 1 to 65535", out)
        code, out = self.run_chart("--live", "nolog.ini")
        self.assertEqual(code, exit_status.kExitChartNoLogs, out)
        code, out = self.run_chart("--live", "missing.ini")
        self.assertEqual(code, exit_status.kExitNoIniFile, out)
        code, out = self.run_chart("--live", "--help")
        self.assertEqual(code, exit_status.kExitSuccess, out)
        self.assertIn(b"--listen ADDR", out)

        chart = self.live("-d", "COMMA", "a.txt")
        code, out = self.run_chart("--live", "--port", str(chart.port), "-d", "COMMA", "a.txt")
        self.assertEqual(code, exit_status.kExitChartCannotServe, out)
        self.assertIn(b"cannot serve on 127.0.0.1 port %d" % chart.port, out)
        self.assertEqual(chart.stop(), exit_status.kExitSuccess, chart.output)


if __name__ == "__main__":
    unittest.main()
