"""Checks the packages that tools/package.sh put into dist/, as a user gets
them: the Debian package unpacked into a scratch root (dpkg -x) and the
Windows zip unpacked into a folder, the programs run from there.

tests/package/run.sh builds the packages and runs this; the Wine test needs
a started Wine (WINEPREFIX set) and is skipped without one.

Environment: ZENDREL_DIST, the folder of the packages (default dist/).
"""

import gzip
import os
import re
import shutil
import signal
import subprocess
import tempfile
import unittest
import zipfile
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
DIST = Path(os.environ.get("ZENDREL_DIST", ROOT / "dist"))
HEADER_START = b"Program Name: Zendrel\r\nProgram Vers: 1.5.1 (8 October  2013)\r\n"
HELP_END = b"Normal exit, ExitCode: 52\r\n"
TEXT_SUFFIXES = (".ini", ".txt", ".md")


def project_version():
    text = (ROOT / "CMakeLists.txt").read_text()
    return re.search(r"project\(\s*Zendrel\s+VERSION\s+([0-9.]+)", text).group(1)


def systemd_version():
    shown = subprocess.run(["systemd-analyze", "--version"], capture_output=True, text=True)
    return int(re.match(r"systemd (\d+)", shown.stdout).group(1))


def expected_contents():
    """(deb paths, zip names) from contents.txt, the one list of both."""
    deb, zip_names = [], []
    for line in (Path(__file__).parent / "contents.txt").read_text().splitlines():
        if not line.strip() or line.startswith("#"):
            continue
        deb_path, zip_name = line.split()
        if deb_path != "-":
            deb.append(deb_path)
        if zip_name != "-":
            zip_names.append(zip_name)
    return sorted(deb), sorted(zip_names)


VERSION = project_version()
DEB = DIST / f"zendrel_{VERSION}_amd64.deb"
ZIP = DIST / f"Zendrel-{VERSION}-win64.zip"


class DebianPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = Path(tempfile.mkdtemp(prefix="zendrel-deb-"))
        # man drops root to its own user: the scratch root must be readable.
        cls.scratch.chmod(0o755)
        cls.root = cls.scratch / "root"
        subprocess.run(["dpkg", "-x", str(DEB), str(cls.root)], check=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def test_lists_exactly_the_installed_files(self):
        listing = subprocess.run(["dpkg-deb", "-c", str(DEB)], check=True,
                                 capture_output=True, text=True).stdout
        files = {}
        for line in listing.splitlines():
            mode, owner, *_, path = line.split()
            if not mode.startswith("d"):
                files[path.removeprefix("./")] = (mode, owner)
        self.assertEqual(sorted(files), expected_contents()[0])
        for path, (mode, owner) in files.items():
            with self.subTest(path=path):
                self.assertEqual(owner, "root/root")
                wanted = "-rwxr-xr-x" if path.startswith("usr/bin/") else "-rw-r--r--"
                self.assertEqual(mode, wanted)

    def test_control_fields(self):
        def field(name):
            return subprocess.run(["dpkg-deb", "-f", str(DEB), name], check=True,
                                  capture_output=True, text=True).stdout.strip()
        self.assertEqual(field("Package"), "zendrel")
        self.assertEqual(field("Version"), VERSION)
        self.assertEqual(field("Architecture"), "amd64")
        self.assertEqual(field("Section"), "comm")
        control = subprocess.run(["dpkg-deb", "--ctrl-tarfile", str(DEB)], check=True,
                                 capture_output=True).stdout
        conffiles = subprocess.run(["tar", "-xO", "./conffiles"], input=control, check=True,
                                   capture_output=True).stdout
        self.assertEqual(conffiles, b"/etc/zendrel/example.ini\n")
        self.assertRegex(field("Maintainer"), r"^\S.* <[^<>\s]+@[^<>\s]+>$")
        self.assertGreater(len(field("Description").splitlines()), 2)
        # What dpkg-shlibdeps found, and nothing else: shared libraries.
        depends = [d.strip() for d in field("Depends").split(",")]
        self.assertIn("libc6", [d.split()[0] for d in depends])
        for dep in depends:
            self.assertRegex(dep, r"^lib[a-z0-9.+-]+ \(>= [^)]+\)$")

    def test_installed_receiver_answers_help(self):
        run = subprocess.run([str(self.root / "usr/bin/Zendrel"), "/?"],
                             stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
        self.assertEqual(run.returncode, 52, run.stdout)
        self.assertTrue(run.stdout.startswith(HEADER_START), run.stdout)
        self.assertTrue(run.stdout.endswith(HELP_END), run.stdout)

    def test_manual_pages_render_and_lint_clean(self):
        pages = (("Zendrel.1.gz", "ZENDREL(1)"), ("Pellumar.1.gz", "PELLUMAR(1)"),
                 ("ZendrelChart.1.gz", "ZENDRELCHART(1)"), ("ZendrelShip.1.gz", "ZENDRELSHIP(1)"),
                 ("zendrel-instrument-sim.1.gz", "ZENDREL-INSTRUMENT-SIM(1)"))
        for page, title in pages:
            path = self.root / "usr/share/man/man1" / page
            with self.subTest(page=page):
                shown = subprocess.run(
                    ["man", "-l", str(path)], capture_output=True, text=True, timeout=60,
                    env={**os.environ, "MANPAGER": "cat", "PAGER": "cat", "MANWIDTH": "80"})
                self.assertEqual(shown.returncode, 0, shown.stderr)
                self.assertEqual(shown.stderr, "")
                self.assertIn(title, shown.stdout)
                self.assertIn("EXIT STATUS", shown.stdout)
                self.assertIn(f"Zendrel {VERSION}", shown.stdout)
                lint = subprocess.run(["mandoc", "-T", "lint", "-W", "warning", str(path)],
                                      capture_output=True, text=True)
                self.assertEqual((lint.returncode, lint.stdout + lint.stderr), (0, ""))

    def test_lintian_finds_no_error_or_warning(self):
        """Pedantic, so that the informational tags show; none of E: or W:
        may be left. The spelling tags are the programs' own texts."""
        check = subprocess.run(["lintian", "--pedantic", "--display-info", str(DEB)],
                               capture_output=True, text=True, timeout=600)
        print("\n" + check.stdout, end="")
        failing = [line for line in check.stdout.splitlines() if line[:2] in ("E:", "W:")]
        self.assertEqual(failing, [])

    def test_debian_texts(self):
        doc = self.root / "usr/share/doc/zendrel"
        changelog = gzip.decompress((doc / "changelog.gz").read_bytes()).decode()
        self.assertTrue(changelog.startswith(f"zendrel ({VERSION}) unstable; urgency=medium\n"),
                        changelog[:200])
        copyright_text = (doc / "copyright").read_text()
        self.assertTrue(copyright_text.startswith(
            "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"))
        for stanza in ("Files: *\n", "Files: dygraph.min.js dygraph.min.css\n",
                       "License: Expat\n Permission is hereby granted"):
            self.assertIn(stanza, copyright_text)
        readme = gzip.decompress((doc / "README.md.gz").read_bytes())
        self.assertEqual(readme, (ROOT / "README.md").read_bytes())

    def test_service_unit_verifies(self):
        if shutil.which("systemd-analyze") is None:
            self.skipTest("systemd-analyze is not installed")
        unit = (self.root / "usr/lib/systemd/system/zendrel@.service").read_text()
        program = re.search(r"^ExecStart=(\S+) /etc/zendrel/%i\.ini$", unit, re.M)
        self.assertIsNotNone(program, unit)
        self.assertTrue((self.root / program.group(1).lstrip("/")).is_file(),
                        f"{program.group(1)} is not in the package")
        # verify wants the program where ExecStart names it and the page
        # that Documentation= names: point both into the scratch root.
        units = self.scratch / "units"
        units.mkdir(exist_ok=True)
        unit = unit.replace(program.group(1), str(self.root / program.group(1).lstrip("/")))
        if systemd_version() < 253:
            # LogFilterPatterns= came with systemd 253; an older one warns
            # that it does not know the key, and ignores it.
            print(f"\nsystemd {systemd_version()}: LogFilterPatterns= left out of the check")
            unit = re.sub(r"^LogFilterPatterns=.*\n", "", unit, flags=re.M)
        (units / "zendrel@.service").write_text(unit)
        check = subprocess.run(
            ["systemd-analyze", "verify", str(units / "zendrel@.service")],
            capture_output=True, text=True, timeout=60,
            env={**os.environ, "MANPATH": str(self.root / "usr/share/man")})
        self.assertEqual((check.returncode, check.stdout + check.stderr), (0, ""))

    def test_shipper_unit_verifies(self):
        if shutil.which("systemd-analyze") is None:
            self.skipTest("systemd-analyze is not installed")
        unit = (self.root / "usr/lib/systemd/system/zendrel-ship@.service").read_text()
        program = re.search(r"^ExecStart=(\S+) .* /etc/zendrel/%i\.ini$", unit, re.M)
        self.assertIsNotNone(program, unit)
        self.assertTrue((self.root / program.group(1).lstrip("/")).is_file(),
                        f"{program.group(1)} is not in the package")
        units = self.scratch / "units"
        units.mkdir(exist_ok=True)
        unit = unit.replace(program.group(1), str(self.root / program.group(1).lstrip("/")))
        (units / "zendrel-ship@.service").write_text(unit)
        check = subprocess.run(
            ["systemd-analyze", "verify", str(units / "zendrel-ship@.service")],
            capture_output=True, text=True, timeout=60,
            env={**os.environ, "MANPATH": str(self.root / "usr/share/man")})
        self.assertEqual((check.returncode, check.stdout + check.stderr), (0, ""))

    def test_stop_as_the_service_gives_a_success_status(self):
        """Run the installed receiver as the unit does (standard input
        /dev/null, output to a pipe) on the installed simulator, then stop it
        with SIGTERM: it must end with a status that SuccessExitStatus= lists,
        the records received so far in its log."""
        unit = (self.root / "usr/lib/systemd/system/zendrel@.service").read_text()
        success = re.search(r"^SuccessExitStatus=(.*)$", unit, re.M).group(1).split()
        work = self.scratch / "service"
        work.mkdir(exist_ok=True)
        sim = subprocess.Popen([str(self.root / "usr/bin/zendrel-instrument-sim"), "--rate", "50"],
                               stdin=subprocess.DEVNULL, stdout=subprocess.PIPE)
        try:
            device = sim.stdout.readline().decode().strip()
            (work / "lab.ini").write_text(
                f"PORTSTR={device}:9600,N,8,1,CS0,DS0,CD0\nFILESTR=lab.txt\n")
            receiver = subprocess.Popen([str(self.root / "usr/bin/Zendrel"), "lab.ini"],
                                        cwd=work, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            # Each line is shown before its record is written: after four
            # shown lines at least three records are in the log.
            for _ in range(4):
                if not receiver.stdout.readline():
                    break
            receiver.send_signal(signal.SIGTERM)
            out, err = receiver.communicate(timeout=30)
        finally:
            sim.terminate()
            sim.wait(timeout=30)
            sim.stdout.close()
        self.assertIn(str(receiver.returncode), success, (out, err))
        records = (work / "lab.txt").read_bytes()
        self.assertGreaterEqual(records.count(b"\r\n"), 3)
        self.assertTrue(records.endswith(b"\r\n"), "a record was cut")


class WindowsZip(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = Path(tempfile.mkdtemp(prefix="zendrel-zip-"))
        with zipfile.ZipFile(ZIP) as archive:
            cls.names = archive.namelist()
            archive.extractall(cls.folder)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def test_holds_exactly_the_listed_files(self):
        self.assertEqual(sorted(self.names), expected_contents()[1])

    def test_text_files_have_crlf_line_ends(self):
        sources = {"Quorvane.ini": "Quorvane.ini", "README.txt": "README.md",
                   "NEWS.txt": "NEWS.md", "LICENSE.txt": "LICENSE"}
        for name in self.names:
            if not name.lower().endswith(TEXT_SUFFIXES):
                continue
            with self.subTest(name=name):
                data = (self.folder / name).read_bytes()
                self.assertNotRegex(data, rb"(?<!\r)\n", "a line ends in LF alone")
                if name in sources:
                    source = (ROOT / sources[name]).read_bytes().replace(b"\r\n", b"\n")
                    self.assertEqual(data, source.replace(b"\n", b"\r\n"))

    def test_receiver_answers_help_under_wine(self):
        if not os.environ.get("WINEPREFIX") or shutil.which("wine") is None:
            self.skipTest("no Wine started (tools/lib/wine.sh start_wine)")
        # Output into files, not pipes: the receiver's session window may
        # start Wine's desktop, which keeps the handles it was given open
        # for as long as it runs, so a pipe would never reach its end.
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            status = subprocess.run(["wine", str(self.folder / "Zendrel.exe"), "/?"],
                                    cwd=self.folder, stdin=subprocess.DEVNULL, stdout=out,
                                    stderr=err, timeout=120).returncode
            out.seek(0)
            err.seek(0)
            shown, complaints = out.read(), err.read()
        self.assertEqual(status, 52, shown + complaints)
        self.assertTrue(shown.startswith(HEADER_START), shown)
        self.assertTrue(shown.endswith(HELP_END), shown)


if __name__ == "__main__":
    unittest.main()
