"""A small W3C WebDriver client (urllib only) for WebKitWebDriver driving pellora-disk."""
import base64
import json
import os
import socket
import subprocess
import time
import urllib.error
import urllib.request

ELEMENT_KEY = "element-6066-11e4-a52e-4f735466cecf"

# WebDriver key codes for the actions API.
KEY_CONTROL = "\ue009"
KEY_SHIFT = "\ue008"
KEY_TAB = "\ue004"
KEY_ESCAPE = "\ue00c"
KEY_ENTER = "\ue007"


# Defines window.__rawBridge(cmd, args): one call through the bridge, resolving with the parsed envelope. A
# reply handed over as a memory file ({"handover": token}) is read whole from the reader the web process
# gives the page, and comes back as {"ok": value}, as if it had come as text. While such calls are
# pending, the files handed to the page are theirs.
RAW_BRIDGE = """
if (!window.__rawBridge) {
  const pageReceiver = window.__PELLORA_HANDOVER__;
  const files = new Map();
  const waiting = new Map();
  let pending = 0;
  window.__PELLORA_HANDOVER__ = (token, size, spans, read) => {
    if (pending === 0 && pageReceiver) return pageReceiver(token, size, spans, read);
    const value = JSON.parse(read(0, size));
    if (waiting.has(token)) waiting.get(token)(value); else files.set(token, value);
  };
  const file = (token) => files.has(token) ? Promise.resolve(files.get(token))
    : new Promise((resolve) => waiting.set(token, resolve));
  window.__rawBridge = async (cmd, args) => {
    pending++;
    try {
      const envelope = JSON.parse(await window.webkit.messageHandlers.ipc.postMessage({cmd, args}));
      return "handover" in envelope ? {ok: await file(envelope.handover)} : envelope;
    } finally {
      pending--;
    }
  };
}
"""


# An all but invisible pixel in the window's corner that changes colour every 30 ms, and its removal.
KEEP_DRAWING = """
const speck = document.createElement('div');
speck.id = '__pellora_speck';
speck.style.cssText = 'position:fixed;left:0;top:0;width:1px;height:1px;opacity:.01;pointer-events:none';
document.body.appendChild(speck);
let n = 0;
window.__pelloraSpeck = setInterval(() => { speck.style.background = n++ % 2 ? '#000' : '#fff'; }, 30);
"""
STOP_DRAWING = "clearInterval(window.__pelloraSpeck); document.getElementById('__pellora_speck')?.remove();"


class WebDriverError(Exception):
    def __init__(self, status, error, message):
        super().__init__(f"{status} {error}: {message}")
        self.error = error
        self.message = message


def app_log_path():
    """Where the application's standard error is collected during a run."""
    return os.path.join(os.environ.get("PELLORA_E2E_WORK") or "/tmp", "app-output.log")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_until(predicate, timeout=10.0, interval=0.05, what="condition"):
    """Polls predicate until it returns a truthy value; raises after timeout seconds."""
    deadline = time.monotonic() + timeout
    last = None
    while time.monotonic() < deadline:
        last = predicate()
        if last:
            return last
        time.sleep(interval)
    raise TimeoutError(f"timed out after {timeout}s waiting for {what} (last value: {last!r})")


class Driver:
    """One WebKitWebDriver process on a free loopback port."""

    def __init__(self):
        self.port = free_port()
        # The driver's and the application's output go to a log that
        # tests/e2e/run.sh checks for sanitizer reports.
        self.log = open(app_log_path(), "ab")
        self.proc = subprocess.Popen(
            ["WebKitWebDriver", f"--port={self.port}", "--host=127.0.0.1"],
            stdout=self.log,
            stderr=subprocess.STDOUT,
        )
        self.base = f"http://127.0.0.1:{self.port}"
        wait_until(self._ready, timeout=15, what="WebKitWebDriver to listen")

    def _ready(self):
        if self.proc.poll() is not None:
            raise RuntimeError(f"WebKitWebDriver exited with {self.proc.returncode}")
        try:
            with urllib.request.urlopen(self.base + "/status", timeout=2) as r:
                return json.load(r)["value"].get("ready", True)
        except (urllib.error.URLError, ConnectionError, OSError):
            return False

    def request(self, method, path, body=None, timeout=60):
        data = None if body is None else json.dumps(body).encode()
        req = urllib.request.Request(self.base + path, data=data, method=method,
                                     headers={"Content-Type": "application/json; charset=utf-8"})
        try:
            with urllib.request.urlopen(req, timeout=timeout) as r:
                return json.load(r).get("value")
        except urllib.error.HTTPError as e:
            payload = json.load(e)
            value = payload.get("value", {})
            raise WebDriverError(e.code, value.get("error"), value.get("message")) from None

    def close(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.log.close()


class Session:
    """One session: the driver starts the application with --automation."""

    def __init__(self, driver, app, extra_args=(), env=None):
        self.driver = driver
        options = {"binary": app, "args": ["--automation", *extra_args]}
        caps = {"capabilities": {"alwaysMatch": {"webkitgtk:browserOptions": options}}}
        value = driver.request("POST", "/session", caps)
        self.id = value["sessionId"]

    def _path(self, suffix):
        return f"/session/{self.id}{suffix}"

    def cmd(self, method, suffix, body=None, timeout=60):
        return self.driver.request(method, self._path(suffix), body, timeout)

    def get(self, url):
        self.cmd("POST", "/url", {"url": url})

    def url(self):
        return self.cmd("GET", "/url")

    def title(self):
        return self.cmd("GET", "/title")

    def execute(self, script, *args):
        return self.cmd("POST", "/execute/sync", {"script": script, "args": list(args)})

    def execute_async(self, script, *args, timeout=60):
        return self.cmd("POST", "/execute/async", {"script": script, "args": list(args)}, timeout=timeout + 5)

    def set_script_timeout(self, seconds):
        self.cmd("POST", "/timeouts", {"script": int(seconds * 1000)})

    def find(self, css):
        return self.cmd("POST", "/element", {"using": "css selector", "value": css})[ELEMENT_KEY]

    def find_all(self, css):
        return [e[ELEMENT_KEY] for e in self.cmd("POST", "/elements", {"using": "css selector", "value": css})]

    def click(self, element):
        self.cmd("POST", f"/element/{element}/click", {})

    def text(self, element):
        return self.cmd("GET", f"/element/{element}/text")

    def send_keys(self, element, text):
        self.cmd("POST", f"/element/{element}/value", {"text": text})

    def window_rect(self):
        return self.cmd("GET", "/window/rect")

    def press(self, key, modifiers=()):
        """Presses key while holding the modifier keys (WebDriver key codes)."""
        down = [{"type": "keyDown", "value": m} for m in modifiers]
        up = [{"type": "keyUp", "value": m} for m in reversed(modifiers)]
        actions = down + [{"type": "keyDown", "value": key}, {"type": "keyUp", "value": key}] + up
        self.cmd("POST", "/actions", {"actions": [{"type": "key", "id": "keyboard", "actions": actions}]})
        self.cmd("DELETE", "/actions")

    def type_text(self, text):
        """Types into the focused element key by key, holding Shift for shifted characters: the
        driver's own send-keys loses Shift after a pointer action ("@" arrives as "2")."""
        shift = "\ue008"
        actions = []
        for ch in text:
            shifted = ch.isupper() or ch in '~!@#$%^&*()_+{}|:"<>?'
            keys = [{"type": "keyDown", "value": ch}, {"type": "keyUp", "value": ch}]
            if shifted:
                keys = [{"type": "keyDown", "value": shift}, *keys, {"type": "keyUp", "value": shift}]
            actions += keys
        self.cmd("POST", "/actions", {"actions": [{"type": "key", "id": "keyboard", "actions": actions}]})
        self.cmd("DELETE", "/actions")

    def _drawn(self, suffix):
        # The driver answers a screenshot after the window's next frame, and a page where nothing
        # changes draws none: a speck that keeps changing keeps frames coming while it is taken.
        self.execute(KEEP_DRAWING)
        try:
            return base64.b64decode(self.cmd("GET", suffix))
        finally:
            self.execute(STOP_DRAWING)

    def screenshot(self, path):
        png = self._drawn("/screenshot")
        with open(path, "wb") as f:
            f.write(png)

    def element_png(self, element):
        """What the window draws of one element, as PNG bytes."""
        return self._drawn(f"/element/{element}/screenshot")

    def bridge(self, cmd, args=None, timeout=30):
        """One call through the page <-> window bridge; returns the parsed envelope ({"ok": ..} or {"err": ..})."""
        script = RAW_BRIDGE + """
            const [cmd, args, done] = arguments;
            window.__rawBridge(cmd, args).then(done, (e) => done({transportError: String(e)}));
        """
        return self.execute_async(script, cmd, args if args is not None else {}, timeout=timeout)

    def bridge_start(self, key, cmd, args=None):
        """Starts one bridge call and returns at once; bridge_result(key) has its envelope once it came."""
        script = RAW_BRIDGE + """
            const [key, cmd, args] = arguments;
            const pending = window.__pendingCalls = window.__pendingCalls || {};
            pending[key] = null;
            window.__rawBridge(cmd, args).then((r) => { pending[key] = r; },
                                               (e) => { pending[key] = {transportError: String(e)}; });
        """
        self.execute(script, key, cmd, args if args is not None else {})

    def bridge_result(self, key):
        """The envelope of a call started with bridge_start, or None while it has not come."""
        return self.execute("return (window.__pendingCalls || {})[arguments[0]] || null", key)

    def quit(self):
        try:
            self.cmd("DELETE", "", timeout=20)
        except (WebDriverError, OSError):
            pass
