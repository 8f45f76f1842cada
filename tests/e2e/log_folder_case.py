"""A test case with a scratch folder and the log file that a child writes."""

import os
import tempfile
import unittest


class LogFolderCase(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.log = os.path.join(self.folder.name, "run.log")

    def tearDown(self):
        self.folder.cleanup()

    def fresh_log(self):
        """Removes the log of an earlier run in the same test."""
        if os.path.exists(self.log):
            os.remove(self.log)

    def log_bytes(self):
        with open(self.log, "rb") as f:
            return f.read()
