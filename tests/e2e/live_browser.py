"""A headless Chromium that a test drives while a page stays open, through
the DevTools protocol on a pipe (--remote-debugging-pipe: JSON messages ended
by a NUL byte on descriptors 3 and 4), so no extra Python package is needed.

    with LiveBrowser() as browser:
        page = browser.open("http://127.0.0.1:8080/")
        page.wait_for("document.body.dataset.liveState === 'connected'")
        page.evaluate("zendrelLive.values(0)")
"""

import base64
import json
import os
import select
import shutil
import subprocess
import tempfile
import time

from chart_browser import chromium


class BrowserError(AssertionError):
    pass


class LiveBrowser:
    def __init__(self, downloads=None):
        self.profile = tempfile.mkdtemp(prefix="zendrel-chromium-")
        to_browser_read, self._to_browser = os.pipe()
        self._from_browser, from_browser_write = os.pipe()
        args = [chromium(), "--headless=new", "--disable-gpu", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--no-first-run",
                "--disable-extensions", "--remote-debugging-pipe",
                "--user-data-dir=" + self.profile, "--window-size=1280,720", "about:blank"]
        # The sandbox cannot run as root; users are not root and keep it.
        if os.geteuid() == 0:
            args.insert(1, "--no-sandbox")

        # The browser finds its pipe on descriptors 3 and 4; the shell puts
        # our ends there, whatever numbers they have here.
        wrapper = 'exec "$0" "$@" 3<&%d 4>&%d' % (to_browser_read, from_browser_write)
        self.process = subprocess.Popen(["bash", "-c", wrapper] + args, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                        pass_fds=(to_browser_read, from_browser_write))
        os.close(to_browser_read)
        os.close(from_browser_write)
        self._next_id = 0
        self._buffer = b""
        self._events = []
        if downloads:
            self.call("Browser.setDownloadBehavior", behavior="allow", downloadPath=downloads)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        if self.process.poll() is None:
            try:
                self.call("Browser.close", timeout=10)
                self.process.wait(timeout=10)
            except (BrowserError, subprocess.TimeoutExpired, OSError):
                self.process.kill()
                self.process.wait()
        for fd in (self._to_browser, self._from_browser):
            try:
                os.close(fd)
            except OSError:
                pass
        shutil.rmtree(self.profile, ignore_errors=True)

    def _read_message(self, deadline):
        while b"\0" not in self._buffer:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self._from_browser], [], [], left)[0]:
                raise BrowserError("the browser did not answer in time")
            chunk = os.read(self._from_browser, 1 << 20)
            if not chunk:
                raise BrowserError("the browser closed its pipe (exit %r)" % self.process.poll())
            self._buffer += chunk
        message, self._buffer = self._buffer.split(b"\0", 1)
        return json.loads(message)

    def call(self, method, session=None, timeout=60, **params):
        self._next_id += 1
        message = {"id": self._next_id, "method": method, "params": params}
        if session:
            message["sessionId"] = session
        os.write(self._to_browser, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + timeout
        while True:
            answer = self._read_message(deadline)
            if answer.get("id") == self._next_id:
                if "error" in answer:
                    raise BrowserError("%s: %s" % (method, answer["error"]))
                return answer.get("result", {})
            self._events.append(answer)

    def open(self, url):
        target = self.call("Target.createTarget", url="about:blank")["targetId"]
        session = self.call("Target.attachToTarget", targetId=target, flatten=True)["sessionId"]
        page = Page(self, session)
        page.goto(url)
        return page


class Page:
    def __init__(self, browser, session):
        self.browser = browser
        self.session = session

    def goto(self, url):
        self.browser.call("Page.navigate", session=self.session, url=url)

    def evaluate(self, expression):
        result = self.browser.call("Runtime.evaluate", session=self.session, expression=expression,
                                   returnByValue=True, awaitPromise=True)
        if "exceptionDetails" in result:
            raise BrowserError("%s: %s" % (expression, result["exceptionDetails"]))
        return result["result"].get("value")

    def wait_for(self, expression, timeout=20, what=None):
        """Evaluates expression until it is true; returns its value. A page
        that is being loaded again answers nothing for a moment: that is
        waited through as well."""
        deadline = time.monotonic() + timeout
        last = None
        while time.monotonic() < deadline:
            try:
                last = self.evaluate(expression)
            except BrowserError as error:
                last = error
            if last and not isinstance(last, BrowserError):
                return last
            time.sleep(0.02)
        raise AssertionError("page never had %s (last: %r); body: %r" % (
            what or expression, last, self.evaluate("document.body && document.body.outerHTML.slice(0, 600)")))

    def screenshot(self, png):
        data = self.browser.call("Page.captureScreenshot", session=self.session, format="png")["data"]
        os.makedirs(os.path.dirname(os.path.abspath(png)), exist_ok=True)
        with open(png, "wb") as f:
            f.write(base64.b64decode(data))
