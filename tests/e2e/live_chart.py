"""The live chart as the tests drive it: ZendrelChart --live started and
stopped as a user would, and an event-stream client that reads /events
directly, headers and all."""

import os
import re
import select
import signal
import socket
import subprocess
import time

from zendrel_harness import BIN

CHART = os.path.join(BIN, "ZendrelChart")
URL_LINE = re.compile(rb"Live chart: (http://127\.0\.0\.1:(\d+)/)\r?\n")


class LiveChart:
    """One run of ZendrelChart --live; waits for its URL line."""

    def __init__(self, args, cwd, port=None, timeout=30):
        command = [CHART, "--live"] + (["--port", str(port)] if port else []) + list(args)
        self.process = subprocess.Popen(command, cwd=cwd, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.output = b""
        deadline = time.monotonic() + timeout
        while not URL_LINE.search(self.output):
            left = deadline - time.monotonic()
            if left <= 0 or self.process.poll() is not None:
                self.kill()
                raise AssertionError("no URL line from the live chart: %r" % self.output)
            if select.select([self.process.stdout], [], [], left)[0]:
                chunk = os.read(self.process.stdout.fileno(), 65536)
                if not chunk:
                    continue
                self.output += chunk
        match = URL_LINE.search(self.output)
        self.url = match.group(1).decode()
        self.port = int(match.group(2))

    def stop(self, timeout=30):
        """SIGTERM, as a service manager stops it; returns the exit status."""
        self.process.send_signal(signal.SIGTERM)
        try:
            rest, _ = self.process.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.kill()
            raise AssertionError("the live chart did not stop: %r" % self.output)
        self.output += rest
        return self.process.returncode

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.communicate()


def request(port, text, timeout=20):
    """Sends raw request bytes; returns (status, headers text, body)."""
    with socket.create_connection(("127.0.0.1", port), timeout=timeout) as sock:
        sock.sendall(text)
        data = b""
        while True:
            chunk = sock.recv(65536)
            if not chunk:
                break
            data += chunk
    head, _, body = data.partition(b"\r\n\r\n")
    status = int(head.split(b" ", 2)[1]) if head.startswith(b"HTTP/1.1 ") else 0
    return status, head.decode("latin-1"), body


class EventStream:
    """GET /events, read as a browser's EventSource reads it."""

    def __init__(self, port, after=None, last_event_id=None, timeout=20):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=timeout)
        path = "/events" + ("?after=" + after if after is not None else "")
        head = "GET %s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nAccept: text/event-stream\r\n" % (path, port)
        if last_event_id is not None:
            head += "Last-Event-ID: %s\r\n" % last_event_id
        self.sock.sendall((head + "\r\n").encode())
        self._raw = b""
        self._text = b""
        self.ended = False
        while b"\r\n\r\n" not in self._raw:
            self._receive()
        head, _, self._raw = self._raw.partition(b"\r\n\r\n")
        self.status = int(head.split(b" ", 2)[1])
        self.headers = head.decode("latin-1")

    def _receive(self):
        chunk = self.sock.recv(65536)
        if not chunk:
            self.ended = True
            raise EOFError("the server closed the stream")
        self._raw += chunk

    def _dechunk(self):
        # Transfer-Encoding: chunked, taken apart as it arrives.
        while True:
            line_end = self._raw.find(b"\r\n")
            if line_end < 0:
                return
            size = int(self._raw[:line_end].split(b";")[0], 16)
            if size == 0:
                self.ended = True
                return
            if len(self._raw) < line_end + 2 + size + 2:
                return
            self._text += self._raw[line_end + 2:line_end + 2 + size]
            self._raw = self._raw[line_end + 2 + size + 2:]

    def next_event(self):
        """The next event as {"id", "event", "data"}; comments and the
        retry field are passed over. EOFError when the stream ended."""
        while True:
            self._dechunk()
            while b"\n\n" in self._text:
                block, self._text = self._text.split(b"\n\n", 1)
                event = {"id": None, "event": "message", "data": ""}
                fields = False
                for line in block.decode().split("\n"):
                    name, _, value = line.partition(": ")
                    if name in ("id", "event", "data"):
                        event[name] = value
                        fields = True
                if fields:
                    return event
            if self.ended:
                raise EOFError("the stream ended")
            self._receive()

    def close(self):
        self.sock.close()
