"""tools/lib/wine-launch, the Windows tests' launcher, run on a stand-in for
wine: it starts a program again only for Wine's own start-up failure (status
1 and not a byte written), says so every time (and in ZENDREL_RELAUNCH_LOG),
passes the program's output on as it comes, and ends with the program even
when a helper it started keeps the output open."""

import os
import signal
import subprocess
import tempfile
import unittest
from pathlib import Path

LAUNCH = Path(__file__).resolve().parents[2] / "tools/lib/wine-launch"

# The stand-in: each launch takes the next line of $PLAN: "STATUS OUT ERR".
FAKE_WINE = """#!/usr/bin/env bash
n=$(( $(cat "$COUNT" 2>/dev/null || echo 0) + 1 ))
echo "$n" > "$COUNT"
read -r status out err < <(sed -n "${n}p" "$PLAN")
[[ $out == - ]] || printf '%s\\n' "$out"
[[ $err == - ]] || printf '%s\\n' "$err" >&2
exit "$status"
"""


class WineLaunch(unittest.TestCase):
    def setUp(self):
        self.folder = Path(tempfile.mkdtemp(prefix="zendrel-wine-launch-"))
        wine = self.folder / "wine"
        wine.write_text(FAKE_WINE)
        wine.chmod(0o755)
        self.env = {**os.environ, "PATH": f"{self.folder}:{os.environ['PATH']}",
                    "PLAN": str(self.folder / "plan"), "COUNT": str(self.folder / "count"),
                    "ZENDREL_RELAUNCH_LOG": str(self.folder / "relaunches")}

    def tearDown(self):
        subprocess.run(["rm", "-rf", str(self.folder)], check=True)

    def launch(self, plan):
        (self.folder / "plan").write_text("".join(line + "\n" for line in plan))
        run = subprocess.run(["bash", str(LAUNCH), "prog.exe", "arg"], env=self.env,
                             stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=60)
        launches = int((self.folder / "count").read_text())
        log = self.folder / "relaunches"
        return run, launches, log.read_text() if log.exists() else ""

    def test_only_a_silent_status_1_is_launched_again(self):
        cases = [
            # plan, status, launches, relaunches said
            (["0 ok -"], 0, 1, 0),
            (["1 - -", "0 ok -"], 0, 2, 1),
            (["1 - -", "1 - -", "7 ok -"], 7, 3, 2),
            (["1 - -", "1 - -", "1 - -", "0 ok -"], 1, 3, 3),
            (["1 partial -"], 1, 1, 0),        # wrote something: our result
            (["1 - complaint"], 1, 1, 0),      # wrote to stderr: our result
            (["2 - -"], 2, 1, 0),              # another status: our result
            (["139 - -"], 139, 1, 0),
        ]
        for plan, status, launches, relaunches in cases:
            with self.subTest(plan=plan):
                (self.folder / "count").unlink(missing_ok=True)
                (self.folder / "relaunches").unlink(missing_ok=True)
                run, count, log = self.launch(plan)
                self.assertEqual((run.returncode, count), (status, launches), run.stderr)
                said = [line for line in run.stderr.splitlines() if line.startswith("wine-launch:")]
                self.assertEqual(len(said), relaunches, run.stderr)
                self.assertEqual(log.splitlines(), said)
                for line in said:
                    self.assertIn("before prog.exe wrote anything", line)

    def test_output_is_passed_on_as_it_comes(self):
        # The stand-in writes a line, then waits until that line has come
        # out of the launcher: a launcher that held output back would leave
        # it waiting until the time-out.
        wine = self.folder / "wine"
        wine.write_text("#!/usr/bin/env bash\necho first\nread -r -t 60 answer < \"$GO\"\n"
                        "echo \"then $answer\"\n")
        go = self.folder / "go"
        os.mkfifo(go)
        launcher = subprocess.Popen(["bash", str(LAUNCH), "prog.exe"], env={**self.env, "GO": str(go)},
                                    stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, text=True)
        try:
            self.assertEqual(launcher.stdout.readline(), "first\n")
            with open(go, "w") as fifo:
                fifo.write("second\n")
            self.assertEqual(launcher.stdout.read(), "then second\n")
        finally:
            launcher.stdout.close()
            self.assertEqual(launcher.wait(timeout=60), 0)

    def test_standard_input_is_passed_on_or_absent(self):
        wine = self.folder / "wine"
        wine.write_text("#!/usr/bin/env bash\nread -r line; echo \"got ${line:-nothing}\"\n")
        given = subprocess.run(["bash", str(LAUNCH), "prog.exe"], env=self.env, input="typed\n",
                               capture_output=True, text=True, timeout=60)
        self.assertEqual((given.returncode, given.stdout), (0, "got typed\n"), given.stderr)
        closed = subprocess.run(["bash", "-c", 'exec 0<&-; exec bash "$0" prog.exe', str(LAUNCH)],
                                env=self.env, capture_output=True, text=True, timeout=60)
        self.assertEqual((closed.returncode, closed.stdout), (0, "got nothing\n"), closed.stderr)

    def test_a_helper_that_keeps_the_output_open_does_not_hold_the_launcher(self):
        # As Wine's desktop does when a program started it: it inherits the
        # program's output and runs on after the program has ended.
        wine = self.folder / "wine"
        wine.write_text("#!/usr/bin/env bash\necho shown\nsleep 600 &\necho $! > \"$HELPER\"\n")
        helper = self.folder / "helper"
        try:
            run = subprocess.run(["bash", str(LAUNCH), "prog.exe"], env={**self.env, "HELPER": str(helper)},
                                 stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                 timeout=60)
            self.assertEqual((run.returncode, run.stdout), (0, "shown\n"), run.stderr)
        finally:
            if helper.exists():
                os.kill(int(helper.read_text()), signal.SIGKILL)


if __name__ == "__main__":
    unittest.main()
