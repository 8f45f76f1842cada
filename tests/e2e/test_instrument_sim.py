"""The instrument simulator's command line: a value that is no number (or
out of range) is refused with the usage and status 2, never taken as 0, and
the usage names the program by the name it was started with (the package
installs it as zendrel-instrument-sim)."""

import os
import subprocess
import tempfile
import unittest
from pathlib import Path

from zendrel_harness import BIN

SIM = Path(BIN) / "instrument_sim"


def run(program, *args):
    return subprocess.run([str(program), *args], stdin=subprocess.DEVNULL,
                          capture_output=True, text=True, timeout=30)


class CommandLine(unittest.TestCase):
    def test_values_that_are_no_number_are_refused(self):
        cases = [
            ("--delay", "abc"), ("--delay", "1s"), ("--delay", "-1"), ("--delay", "nan"),
            ("--delay", ""), ("--rate", "2x"), ("--rate", "0"), ("--rate", "inf"),
            ("--count", "ten"), ("--count", "1.5"), ("--count", "-1"),
            ("--bytes", "8M"),
        ]
        for option, value in cases:
            with self.subTest(option=option, value=value):
                args = ["--flood"] if option == "--bytes" else []
                shown = run(SIM, *args, option, value)
                self.assertEqual(shown.returncode, 2, shown.stderr)
                self.assertEqual(shown.stdout, "", "no device may be made")
                self.assertIn("usage: instrument_sim ", shown.stderr)

    def test_good_values_are_taken(self):
        # It prints its device and then waits for a reader: SIGTERM ends it.
        sim = subprocess.Popen([str(SIM), "--count", "2", "--rate", "50", "--delay", "0.01"],
                               stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True)
        try:
            self.assertRegex(sim.stdout.readline(), r"^/dev/pts/\d+\n$")
        finally:
            sim.terminate()
            _, err = sim.communicate(timeout=30)
        self.assertEqual(sim.returncode, 0, err)

    def test_the_usage_names_the_program_as_started(self):
        with tempfile.TemporaryDirectory() as folder:
            installed = Path(folder) / "zendrel-instrument-sim"
            os.symlink(SIM, installed)
            shown = run(installed, "--delay", "abc")
        self.assertEqual(shown.returncode, 2)
        self.assertIn("usage: zendrel-instrument-sim [--link PATH]", shown.stderr)
        self.assertNotIn("instrument_sim ", shown.stderr.replace("zendrel-instrument-sim", ""))


if __name__ == "__main__":
    unittest.main()
