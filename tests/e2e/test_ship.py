"""ZendrelShip end to end: a receiver on the simulator logs, the shipper
publishes to a real mosquitto started here, and a subscriber must see every
record at least once, in order per log file, through broker restarts, a
shipper killed with SIGKILL, a new run and an hourly switch to the next
numbered files (the receiver's clock sped up by libfaketime), refused
credentials and TLS with a good and a wrong certificate authority."""

import os
import re
import signal
import subprocess
import unittest

from exit_status import (kExitEotReceived, kExitShipCertificateRefused, kExitShipConfig,
                         kExitShipCredentials, kExitShipCredentialsRefused)
from ship_harness import SHIP, Broker, Shipper, Subscriber, check_delivery, record_offsets, wait_for
from zendrel_harness import SIMULATOR, ZENDREL, Workspace, ini, start_simulator, stop_simulator


def receiver_run(work, count, rate, fake_clock=None):
    """Starts one receiver run on lab.ini, the simulator sending count lines
    at rate a second and then EOT; returns (receiver, simulator). fake_clock:
    a libfaketime setting ("@2026-12-25 10:59:00 x720") for the receiver's
    clock, so that its hour changes come within seconds."""
    simulator, path = start_simulator("--rate", str(rate), "--count", str(count), "--eot",
                                      "--wait-open")
    work.write("lab.ini", ini(PORTSTR=path + ":9600,N,8,1,CS0,DS0,CD0",
                              FILESTR="logs/run0000.txt", SWITCHHRS=1, APNDTIME="TRUE",
                              DELIMITER="TAB"))
    command = [ZENDREL, "lab.ini"]
    env = dict(os.environ)
    if fake_clock:
        command = ["faketime", "-f", fake_clock] + command
        # libfaketime is preloaded ahead of a sanitized build's runtime.
        env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS"),
                                                     "verify_asan_link_order=0"]))
    receiver = subprocess.Popen(command, cwd=work.path, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
    return receiver, simulator


def finish_receiver(test, receiver, simulator):
    try:
        test.assertEqual(receiver.wait(timeout=120), kExitEotReceived)
    finally:
        if receiver.poll() is None:
            receiver.kill()
            receiver.wait()
        stop_simulator(simulator)


def lines_in(path):
    with open(path, "rb") as f:
        return f.read().count(b"\n")


class ShipCase(unittest.TestCase):
    def setUp(self):
        self.work = Workspace()
        os.mkdir(os.path.join(self.work.path, "logs"))
        self.processes = []
        self.shippers = []

    def tearDown(self):
        for stop in reversed(self.processes):
            try:
                stop()
            except Exception as error:  # the test's own failure says more
                print("cleanup:", error)
        self.work.remove()

    def broker(self, **kwargs):
        broker = Broker(self.work.path, **kwargs)
        self.processes.append(broker.stop)
        return broker

    def subscriber(self, broker):
        subscriber = Subscriber(self.work.path, broker)
        self.processes.append(subscriber.stop)
        return subscriber

    def shipper(self, *args):
        shipper = Shipper(["--config", "ship.conf", "--state", "positions"] + list(args),
                          self.work.path)
        self.processes.append(lambda: shipper.kill(signal.SIGTERM))
        self.shippers.append(shipper)
        return shipper

    def settings(self, on, **extra):
        keys = {"broker": "mqtt://127.0.0.1:%d" % on.port, "host": "bench-1",
                "inflight": "50", "retry_max": "2"}
        keys.update(extra)
        self.work.write("ship.conf", "".join("%s = %s\n" % item for item in keys.items()))

    def logs(self):
        folder = os.path.join(self.work.path, "logs")
        return {"logs/" + name: self.work.read("logs/" + name) for name in sorted(os.listdir(folder))}

    def wait_delivered(self, subscriber, logs, timeout=90):
        wanted = {(name, offset) for name, data in logs.items()
                  for offset, _ in record_offsets(data)}

        def all_there():
            seen = {(m["file"], m["offset"]) for m in subscriber.messages()}
            return wanted <= seen
        try:
            wait_for(all_there, "%d records at the subscriber" % len(wanted), timeout)
        except AssertionError as failure:
            # What a subscriber lacks and what the shippers said: the
            # record where delivery stopped and why.
            missing = sorted(wanted - {(m["file"], m["offset"]) for m in subscriber.messages()})
            said = "\n".join("shipper %d:\n%s" % (n, shipper.text()[-3000:])
                             for n, shipper in enumerate(self.shippers))
            raise AssertionError("%s: %d missing, first %s, last %s\n%s"
                                 % (failure, len(missing), missing[:3], missing[-3:], said))


class ShipThroughFaults(ShipCase):
    def test_every_record_through_broker_restarts_a_kill_and_a_file_switch(self):
        broker = self.broker()
        subscriber = self.subscriber(broker)
        self.settings(broker)
        self.work.write("lab.ini", ini(PORTSTR="COM1:", FILESTR="logs/run0000.txt", SWITCHHRS=1))
        shipper = self.shipper("lab.ini")
        shipper.wait_line("No position file yet")
        receiver, simulator = receiver_run(self.work, 10000, 2500)
        # Mid-stream: the broker stopped and started again, twice, then the
        # shipper killed with SIGKILL and started again.
        for at in (1500, 4000):
            wait_for(lambda: lines_in(subscriber.out) >= at, "%d records" % at)
            broker.stop()
            shipper.wait_line("Disconnected from")
            broker.start()
        wait_for(lambda: lines_in(subscriber.out) >= 6000, "6000 records")
        self.assertEqual(shipper.kill(signal.SIGKILL), -signal.SIGKILL)
        shipper = self.shipper("lab.ini")
        finish_receiver(self, receiver, simulator)
        # A new run of the receiver, its clock 720 times as fast from 10:59:
        # the next numbered file, and mid-stream, at its second change of the
        # hour, its switch to the one after.
        receiver, simulator = receiver_run(self.work, 3000, 500, "@2026-12-25 10:59:00 x720")
        finish_receiver(self, receiver, simulator)

        logs = self.logs()
        self.assertEqual(sorted(logs), ["logs/run0000.txt", "logs/run0001.txt",
                                        "logs/run0002.txt"])
        self.assertIn(b"\t12:", logs["logs/run0002.txt"].split(b"\r\n")[0])
        self.wait_delivered(subscriber, logs)
        messages = subscriber.messages()
        check_delivery(self, messages, logs)
        self.assertEqual(len(record_offsets(logs["logs/run0000.txt"])), 10001)
        run_ends = [m for m in messages if m["kind"] == "run-end"]
        self.assertEqual({m["exit_code"] for m in run_ends}, {kExitEotReceived})
        reading = next(m for m in messages if m["kind"] == "record")
        self.assertEqual(reading["host"], "bench-1")
        self.assertEqual(reading["ini"], "lab")
        # The sequence number and the reading, named by position as the chart names them.
        self.assertEqual([n["series"] for n in reading["numbers"]], ["field 1", "field 2"])
        self.assertRegex(reading["date"], r"^\d{4}-\d\d-\d\d$")
        shipper.wait_line("Caught up")
        # The positions, saved once acknowledged, reach the ends of both files
        # (the CR of the last CR LF).
        wait_for(lambda: all(("%d 0 " % (len(data) - 1)).encode() in self.work.read("positions")
                             for data in logs.values()), "the positions at the ends")
        print("messages for %d records: %d" % (sum(len(record_offsets(d)) for d in logs.values()),
                                               len(messages)))


class ShipCommandLine(unittest.TestCase):
    def test_help_shows_the_projects_version(self):
        with open(os.path.join(os.path.dirname(__file__), "..", "..", "CMakeLists.txt"), "rb") as f:
            version = re.search(rb"project\(Zendrel VERSION ([0-9.]+)", f.read()).group(1)
        run = subprocess.run([SHIP, "--help"], stdin=subprocess.DEVNULL, capture_output=True,
                             timeout=30)
        self.assertEqual(run.returncode, 0, run.stdout)
        self.assertTrue(run.stdout.startswith(b"Program Name: ZendrelShip\r\nProgram Vers: " +
                                              version + b"\r\n"), run.stdout)


class ShipRefusals(ShipCase):
    def test_refused_credentials_end_the_shipper_without_a_retry(self):
        passwords = os.path.join(self.work.path, "passwords")
        subprocess.run(["mosquitto_passwd", "-b", "-c", passwords, "ship", "right one"],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        broker = self.broker(password_file=passwords)
        self.settings(broker, credentials="credentials")
        self.work.write("logs/run0000.txt", b"first\r\nsecond\r\n")
        self.work.write("lab.ini", ini(PORTSTR="COM1:", FILESTR="logs/run0000.txt"))

        credentials = self.work.write("credentials", "username = ship\npassword = wrong one\n")
        os.chmod(credentials, 0o644)
        shipper = self.shipper("lab.ini")
        self.assertEqual(shipper.finish(), kExitShipCredentials, shipper.text())
        self.assertIn("may be read by others", shipper.text())
        self.assertNotIn("wrong one", shipper.text())

        os.chmod(credentials, 0o600)
        log_before = len(broker.log_text())
        shipper = self.shipper("lab.ini")
        self.assertEqual(shipper.finish(), kExitShipCredentialsRefused, shipper.text())
        self.assertIn("the broker refused the credentials", shipper.text())
        self.assertNotIn("wrong one", shipper.text())
        self.assertEqual(broker.log_text()[log_before:].count("New connection from"), 1)

        self.work.write("credentials", "username = ship\npassword = right one\n")
        shipper = self.shipper("lab.ini")
        shipper.wait_line("Caught up: 2 records")

    def test_tls_with_the_brokers_own_authority_and_with_a_wrong_one(self):
        def run(*args):
            subprocess.run(["openssl"] + list(args), cwd=self.work.path, check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
        for ca in ("ca", "other-ca"):
            run("req", "-x509", *ec, "-keyout", ca + ".key", "-out", ca + ".pem", "-days", "2",
                "-subj", "/CN=Test " + ca)
        run("req", *ec, "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=localhost")
        self.work.write("san.ext", "subjectAltName=DNS:localhost,IP:127.0.0.1\n")
        run("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
            "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile", "san.ext")
        path = lambda name: os.path.join(self.work.path, name)
        broker = self.broker(tls={"ca": path("ca.pem"), "cert": path("server.pem"),
                                  "key": path("server.key")})
        subscriber = self.subscriber(broker)
        self.work.write("logs/run0000.txt", b"2026-12-25\t10:00:00\t1.5\r\nunfinished")
        self.work.write("lab.ini", ini(PORTSTR="COM1:", FILESTR="logs/run0000.txt"))

        self.settings(broker, broker="mqtts://localhost:%d" % broker.tls_port,
                      ca_file=path("other-ca.pem"))
        shipper = self.shipper("lab.ini")
        self.assertEqual(shipper.finish(), kExitShipCertificateRefused, shipper.text())
        self.assertIn("certificate failed verification", shipper.text())

        self.settings(broker, broker="mqtts://localhost:%d" % broker.tls_port,
                      ca_file=path("ca.pem"))
        shipper = self.shipper("lab.ini")
        shipper.wait_line("Caught up: 1 records")
        self.wait_delivered(subscriber, self.logs())
        self.assertEqual([m["text"] for m in subscriber.messages()], ["2026-12-25\t10:00:00\t1.5"])

    def test_a_record_the_broker_cannot_take_is_retried_never_passed_over(self):
        broker = self.broker(max_packet_size=2000)
        subscriber = self.subscriber(broker)
        self.settings(broker)
        self.work.write("logs/run0000.txt", b"before\r\n" + b"x" * 3000 + b"\r\nafter\r\n")
        self.work.write("lab.ini", ini(PORTSTR="COM1:", FILESTR="logs/run0000.txt"))
        shipper = self.shipper("lab.ini")
        shipper.wait_line("***Error*** cannot publish the record at 8 of logs/run0000.txt")
        wait_for(lambda: len(subscriber.messages()) >= 1, "the first record")
        # The position stops before it (at the CR that ends "before"); the
        # record after it waits behind it; the failure is said once.
        wait_for(lambda: b"\n7 0 " in self.work.read("positions"), "the position saved")
        self.assertIsNone(shipper.process.poll())
        self.assertEqual([m["text"] for m in subscriber.messages()], ["before"])
        self.assertEqual(sum("cannot publish" in line for line in shipper.lines), 1)

    def test_bad_settings_name_the_line_and_end_with_their_status(self):
        self.work.write("lab.ini", ini(PORTSTR="COM1:", FILESTR="logs/run0000.txt"))
        for text, line in (("inflight = 0\n", "line 1: inflight must be"),
                           ("\nbroker = mqtt://u:secret@host\n", "line 2: the broker address"),
                           ("brokr = mqtt://x\n", "unknown key: brokr")):
            self.work.write("ship.conf", text)
            shipper = self.shipper("lab.ini")
            self.assertEqual(shipper.finish(), kExitShipConfig, shipper.text())
            self.assertIn(line, shipper.text())
            self.assertNotIn("secret", shipper.text())


if __name__ == "__main__":
    unittest.main()
