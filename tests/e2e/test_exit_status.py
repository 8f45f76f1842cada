"""The Python tests' list of exit statuses is the programs' own list."""

import os
import re
import unittest

import exit_status
from zendrel_harness import ROOT

HEADER = os.path.join(ROOT, "console", "exit_status.h")


def header_names():
    with open(HEADER, encoding="utf-8") as header:
        text = header.read()
    return [(name, int(value)) for name, value in re.findall(r"^\s*(k\w+)\s*=\s*(\d+)\s*,", text, re.M)]


class ExitStatusTest(unittest.TestCase):
    def test_the_same_names_with_the_same_statuses_in_the_same_order(self):
        listed = header_names()
        self.assertGreater(len(listed), 0, "no enumerator read from " + HEADER)
        self.assertEqual(list(exit_status.names().items()), listed)

    def test_no_status_is_named_twice(self):
        statuses = list(exit_status.names().values())
        self.assertEqual(len(statuses), len(set(statuses)), statuses)


if __name__ == "__main__":
    unittest.main()
