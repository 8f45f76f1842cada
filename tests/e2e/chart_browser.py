"""Opens a chart page in headless Chromium: the page after its scripts ran
(what its drawing reported on <body>), and a screenshot.

    python3 tests/e2e/chart_browser.py PAGE.html SCREENSHOT.png [WIDTHxHEIGHT]

makes a screenshot as the tests do (the README's picture is made this way).
"""

import html.parser
import os
import shutil
import subprocess
import sys
import tempfile


def chromium():
    for name in ("chromium", "chromium-browser"):
        path = shutil.which(name)
        if path:
            return path
    raise AssertionError("chromium is not installed: bash tools/run-tests.sh installs it "
                         "(or apt-get install chromium)")


def _run(page, *mode, size=(900, 500)):
    profile = tempfile.mkdtemp(prefix="zendrel-chromium-")
    args = [chromium(), "--headless=new", "--disable-gpu", "--disable-background-networking",
            "--disable-component-update", "--disable-sync", "--no-first-run",
            "--user-data-dir=" + profile, "--window-size=%d,%d" % size]
    # The sandbox cannot run as root; users are not root and keep it.
    if os.geteuid() == 0:
        args.append("--no-sandbox")
    try:
        result = subprocess.run(args + list(mode) + ["file://" + os.path.abspath(page)],
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, timeout=120)
    finally:
        shutil.rmtree(profile, ignore_errors=True)
    return result


class _BodyAttributes(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.body = None
        self.title = ""
        self.tags = []
        self._in_title = False

    def handle_starttag(self, tag, attrs):
        self.tags.append(tag)
        if tag == "body" and self.body is None:
            self.body = dict(attrs)
        self._in_title = tag == "title"

    def handle_endtag(self, tag):
        self._in_title = False

    def handle_data(self, data):
        if self._in_title:
            self.title += data


def drawn_page(page, size=(900, 500)):
    """The page after its scripts ran: (body attributes, title, tag names, DOM text)."""
    result = _run(page, "--dump-dom", size=size)
    dom = result.stdout.decode("utf-8", "replace")
    if result.returncode != 0 or "<body" not in dom:
        raise AssertionError("chromium failed (%d): %s" % (result.returncode,
                                                           result.stderr.decode("utf-8", "replace")))
    parser = _BodyAttributes()
    parser.feed(dom)
    return parser.body or {}, parser.title, parser.tags, dom


def screenshot(page, png, size=(900, 500)):
    os.makedirs(os.path.dirname(os.path.abspath(png)), exist_ok=True)
    result = _run(page, "--screenshot=" + os.path.abspath(png), size=size)
    if result.returncode != 0 or not os.path.exists(png):
        raise AssertionError("chromium made no screenshot: " + result.stderr.decode("utf-8", "replace"))


if __name__ == "__main__":
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    width, height = (sys.argv[3].split("x") if len(sys.argv) == 4 else ("900", "500"))
    screenshot(sys.argv[1], sys.argv[2], size=(int(width), int(height)))
    print(sys.argv[2])
