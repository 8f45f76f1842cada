"""The service unit handles each exit status as the service column of the
exit status table in Zendrel(1) says: "normal" codes in SuccessExitStatus=,
"person" codes in RestartPreventExitStatus=, and every "restart" code left to
Restart=on-failure with a start limit.

    unit_restart_test.py [Zendrel.1.in] [zendrel@.service.in]
"""

import re
import sys
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
MANUAL = ROOT / "man/Zendrel.1.in"
UNIT = ROOT / "packaging/zendrel@.service.in"


def codes_of(text):
    """'54, 55, 56' -> [54, 55, 56]; '10 to 14' -> [10, ..., 14]."""
    found = []
    for part in text.split(","):
        ends = [int(n) for n in part.split(" to ")]
        found.extend(range(ends[0], ends[-1] + 1))
    return found


def manual_classes(page):
    """{class: set of codes} from the rows '.It CODES Ta CLASS Ta meaning' of
    the EXIT STATUS table."""
    section = page.split(".Sh EXIT STATUS", 1)[1].split("\n.Sh ", 1)[0]
    classes = {}
    for codes, service in re.findall(r"^\.It ([0-9][0-9, to]*?) Ta (\w+) Ta ", section, re.M):
        for code in codes_of(codes):
            if any(code in seen for seen in classes.values()):
                raise AssertionError(f"exit status {code} is in the table twice")
            classes.setdefault(service, set()).add(code)
    return classes


def unit_setting(unit, key):
    values = re.findall(rf"^{key}=(.*)$", unit, re.M)
    if len(values) != 1:
        raise AssertionError(f"{key}= is set {len(values)} times in the unit")
    return values[0].strip()


class UnitFollowsTheManual(unittest.TestCase):
    def setUp(self):
        self.classes = manual_classes(MANUAL.read_text())
        self.unit = UNIT.read_text()

    def test_the_table_has_only_the_three_classes(self):
        self.assertEqual(set(self.classes), {"normal", "person", "restart"})
        every = set().union(*self.classes.values())
        self.assertTrue({9, 13, 129}.issubset(every))
        self.assertTrue(set(range(50, 66)).issubset(every))

    def test_normal_ends_are_success(self):
        listed = {int(n) for n in unit_setting(self.unit, "SuccessExitStatus").split()}
        self.assertEqual(listed, self.classes["normal"])

    def test_ends_that_need_a_person_are_not_restarted(self):
        listed = {int(n) for n in unit_setting(self.unit, "RestartPreventExitStatus").split()}
        self.assertEqual(listed, self.classes["person"])

    def test_every_other_end_is_restarted_within_a_limit(self):
        self.assertEqual(unit_setting(self.unit, "Restart"), "on-failure")
        self.assertGreater(int(unit_setting(self.unit, "StartLimitIntervalSec")), 0)
        self.assertGreater(int(unit_setting(self.unit, "StartLimitBurst")), 0)
        # on-failure restarts what is neither success nor prevented.
        self.assertFalse(self.classes["restart"] & (self.classes["normal"] | self.classes["person"]))


if __name__ == "__main__":
    if len(sys.argv) >= 3:
        MANUAL, UNIT = Path(sys.argv.pop(1)), Path(sys.argv.pop(1))
    unittest.main()
