"""The update feed of a test build (tests/e2e/update_build.sh): a loopback server on the build's
feed port that serves a release description and a release signed with the build's test key."""
import base64
import http.server
import json
import os
import subprocess
import tempfile
import threading

FEED_PATH = "/dl/disk/latest.json"


def feed_settings(app):
    """The key folder and port the build of `app` was made with, or None for a build without them."""
    conf = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(app))), "update-test")
    try:
        with open(os.path.join(conf, "port"), encoding="ascii") as f:
            port = int(f.read())
    except (OSError, ValueError):
        return None
    if not os.path.exists(os.path.join(conf, "key.sec")):
        return None
    return {"port": port, "secret_key": os.path.join(conf, "key.sec")}


def sign(secret_key, data, legacy=False):
    """The text of minisign's signature file for data."""
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "release")
        with open(path, "wb") as f:
            f.write(data)
        args = ["minisign", "-S", "-s", secret_key, "-m", path, "-x", path + ".minisig"]
        if legacy:
            args.append("-l")
        subprocess.run(args, check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
        with open(path + ".minisig", encoding="utf-8") as f:
            return f.read()


class UpdateFeed:
    """Serves the feed on the build's port; a release may be held after its first half until let go."""

    def __init__(self, settings):
        self.settings = settings
        self.origin = f"http://127.0.0.1:{settings['port']}"
        self.description = None
        self.release = b""
        self.gate = threading.Event()
        self.gate.set()
        feed = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):  # noqa: N802 - the stdlib's name
                if self.path == FEED_PATH:
                    if feed.description is None:
                        self.send_response(204)
                        self.end_headers()
                        return
                    body = json.dumps(feed.description).encode()
                    self.send_response(200)
                    self.send_header("Content-Type", "application/json")
                    self.send_header("Content-Length", str(len(body)))
                    self.end_headers()
                    self.wfile.write(body)
                elif self.path == "/files/pellora-disk":
                    data = feed.release
                    self.send_response(200)
                    self.send_header("Content-Type", "application/octet-stream")
                    self.send_header("Content-Length", str(len(data)))
                    self.end_headers()
                    self.wfile.write(data[: len(data) // 2])
                    self.wfile.flush()
                    feed.gate.wait(timeout=120)
                    self.wfile.write(data[len(data) // 2:])
                else:
                    self.send_error(404)

            def log_message(self, *args):
                pass

        # The port is fixed by the build: reuse it even while earlier connections linger.
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", settings["port"]), Handler)
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def offer(self, version, release, signed_bytes=None, hold=False, platform="linux-x86_64"):
        """Offers `release` as `version` for `platform`; the signature (kept as self.signature) is over
        signed_bytes (default: the release itself)."""
        signature = sign(self.settings["secret_key"], release if signed_bytes is None else signed_bytes)
        self.signature = signature
        self.release = release
        if hold:
            self.gate.clear()
        self.description = {
            "version": version,
            "notes": "Test release.",
            "pub_date": "2025-03-01T10:00:00Z",
            "platforms": {
                platform: {
                    "url": self.origin + "/files/pellora-disk",
                    "signature": base64.b64encode(signature.encode()).decode(),
                },
            },
        }

    def let_go(self):
        self.gate.set()

    def close(self):
        self.gate.set()
        self.server.shutdown()
        self.server.server_close()
