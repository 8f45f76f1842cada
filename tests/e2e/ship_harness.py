"""A real MQTT broker, a subscriber and the shipper, for the shipping tests.

The broker is the Debian mosquitto, started by the test on a free loopback
port with a configuration of its own (nothing of the machine's), keeping
its sessions in the test's folder so that a restart keeps the subscriber's
queue. The subscriber is mosquitto_sub with a persistent session and QoS 1;
its output (one JSON payload a line) is what a user's subscriber sees.
"""

import getpass
import json
import os
import signal
import socket
import subprocess
import threading
import time

from zendrel_harness import BIN

SHIP = os.path.join(BIN, "ZendrelShip")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for(condition, what, timeout=60.0):
    """Waits until condition() is true, looking every 20 ms."""
    end = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > end:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.02)


def can_connect(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=1):
            return True
    except OSError:
        return False


class Broker:
    """mosquitto on 127.0.0.1: a plain listener, and a TLS one when given
    certificate files; password_file makes it refuse anonymous clients."""

    def __init__(self, folder, tls=None, password_file=None, max_packet_size=None):
        self.folder = folder
        self.port = free_port()
        self.tls_port = free_port() if tls else None
        self.log = os.path.join(folder, "broker.log")
        lines = [
            "per_listener_settings false",
            "persistence true",
            "persistence_location %s/" % folder,
            "autosave_interval 0",
            # Every message waits for a subscriber that is away, however many.
            "max_queued_messages 0",
            "log_dest file %s" % self.log,
            "log_type all",
            # As root the broker would change to its own user, who may not
            # write the test's folder.
            "user %s" % getpass.getuser(),
            "listener %d 127.0.0.1" % self.port,
        ]
        if tls:
            lines += ["listener %d 127.0.0.1" % self.tls_port,
                      "cafile %s" % tls["ca"], "certfile %s" % tls["cert"],
                      "keyfile %s" % tls["key"]]
        if max_packet_size:
            lines += ["max_packet_size %d" % max_packet_size]
        if password_file:
            lines += ["allow_anonymous false", "password_file %s" % password_file]
        else:
            lines += ["allow_anonymous true"]
        self.config = os.path.join(folder, "broker.conf")
        with open(self.config, "w") as f:
            f.write("\n".join(lines) + "\n")
        self.process = None
        self.start()

    def start(self):
        self.process = subprocess.Popen(["mosquitto", "-c", self.config],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        ports = [self.port] + ([self.tls_port] if self.tls_port else [])
        wait_for(lambda: self.process.poll() is not None or all(can_connect(p) for p in ports),
                 "the broker to listen", timeout=20)
        if self.process.poll() is not None:
            raise AssertionError("mosquitto ended with %d: %s" % (self.process.returncode,
                                                                  self.log_text()[-2000:]))

    def stop(self):
        """A stop as an administrator does it: SIGTERM, the broker saves its
        sessions and the messages it has taken."""
        if self.process and self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            self.process.wait(timeout=20)

    def log_text(self):
        try:
            with open(self.log, errors="replace") as f:
                return f.read()
        except OSError:
            return ""


class Subscriber:
    """mosquitto_sub on every zendrel topic, QoS 1, persistent session."""

    def __init__(self, folder, broker, topic="zendrel/#"):
        self.out = os.path.join(folder, "subscriber.out")
        with open(self.out, "wb") as out:
            self.process = subprocess.Popen(
                ["mosquitto_sub", "-h", "127.0.0.1", "-p", str(broker.port), "-q", "1", "-c",
                 "-i", "test-subscriber", "-t", topic, "-F", "%p", "-V", "mqttv5"],
                stdout=out, stderr=subprocess.DEVNULL)
        # Subscribed once the broker knows the client.
        wait_for(lambda: "as test-subscriber" in broker.log_text(), "the subscriber", 20)

    def messages(self):
        with open(self.out, "rb") as f:
            lines = f.read().split(b"\n")
        # The last line may still be being written.
        return [json.loads(line) for line in lines[:-1] if line]

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=10)


class Shipper:
    """One run of ZendrelShip; its output lines are collected as they come."""

    def __init__(self, args, cwd):
        self.process = subprocess.Popen([SHIP] + args, cwd=cwd, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.lines = []
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.append(line.decode(errors="replace").rstrip("\r\n"))

    def text(self):
        return "\n".join(self.lines)

    def wait_line(self, start, timeout=60.0):
        wait_for(lambda: any(line.startswith(start) for line in self.lines) or
                 self.process.poll() is not None and not self._reader.is_alive(),
                 "a line %r" % start, timeout)
        if not any(line.startswith(start) for line in self.lines):
            raise AssertionError("no line %r; the shipper ended with %s:\n%s"
                                 % (start, self.process.returncode, self.text()))

    def finish(self, timeout=30.0):
        self.process.wait(timeout=timeout)
        self._reader.join(timeout=10)
        self.process.stdout.close()
        return self.process.returncode

    def kill(self, sig=signal.SIGKILL):
        if self.process.poll() is None:
            self.process.send_signal(sig)
        if self.process.stdout.closed:
            return self.process.returncode
        return self.finish()


def record_offsets(data):
    """The (offset, text) of each record of log bytes, as the shipper names
    them: lines between CR or LF ends, empty ones skipped; a last line
    without its end is not yet a record."""
    records = []
    start = 0
    for i, byte in enumerate(data):
        if byte in (0x0D, 0x0A):
            if i > start:
                records.append((start, data[start:i]))
            start = i + 1
    return records


def check_delivery(test, messages, logs):
    """Every record of every log (name -> bytes) arrived at least once, and
    the first arrivals of each file came in the file's order."""
    first_seen = {}
    for message in messages:
        key = (message["file"], message["generation"], message["offset"])
        first_seen.setdefault(key, len(first_seen))
    for name, data in logs.items():
        expected = record_offsets(data)
        arrived = sorted((first_seen[(name, 0, offset)], offset)
                         for offset, _ in expected if (name, 0, offset) in first_seen)
        missing = [offset for offset, _ in expected if (name, 0, offset) not in first_seen]
        test.assertEqual(missing[:10], [], "%s: %d of %d records never arrived"
                         % (name, len(missing), len(expected)))
        offsets = [offset for _, offset in arrived]
        test.assertEqual(offsets, sorted(offsets), name + ": records out of order")
    by_key = {(m["file"], m["offset"]): m for m in messages}
    for name, data in logs.items():
        for offset, text in expected_sample(data):
            test.assertEqual(by_key[(name, offset)]["text"].encode("latin-1"), text)


def expected_sample(data):
    records = record_offsets(data)
    return records[:3] + records[-3:]
