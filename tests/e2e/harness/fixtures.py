"""Real fixtures for the end-to-end tests: folder trees and a loopback web page of another origin."""
import http.server
import os
import tempfile
import threading


def work_dir():
    """A disk-backed scratch folder of this run (tests/e2e/run.sh sets it)."""
    base = os.environ.get("PELLORA_E2E_WORK") or tempfile.gettempdir()
    return tempfile.mkdtemp(prefix="tree-", dir=base)


def make_tree(root, files, per_folder=100, size=10):
    """files regular files of size bytes, per_folder in each sub-folder."""
    for i in range(files):
        folder = os.path.join(root, f"d{i // per_folder:03d}")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, f"f{i:05d}.txt"), "wb") as f:
            f.write(b"x" * size)
    return root


class ForeignPage:
    """A page served from 127.0.0.1 on a free port: an origin that is not the application's."""

    def __init__(self, body=b"<!doctype html><title>elsewhere</title><p>another origin</p>"):
        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):  # noqa: N802 - the stdlib's name
                self.send_response(200)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}/"
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


def opened_urls():
    """Addresses handed to the user's browser so far (tests/e2e/run.sh puts a recording xdg-open first in PATH)."""
    path = os.path.join(os.environ.get("PELLORA_E2E_WORK", ""), "opened-urls")
    try:
        with open(path, encoding="utf-8") as f:
            return f.read().splitlines()
    except FileNotFoundError:
        return []
