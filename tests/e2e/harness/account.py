"""The account tests' shared ground: the stand-in server's accounts, a test case that starts signed out,
and the page, the browser and the files as those tests play them."""
import hashlib
import http.client
import os
import shutil
import urllib.parse

from .app import AppTestCase, wait_until
from .fixtures import opened_urls, work_dir
from .page import PageHelpers
from .vendor import vendor_server
from .webdriver import ELEMENT_KEY
from vendor_server.web_api import Account  # noqa: E402  (tests/ is on the path through .vendor)

ADA = Account("ada@example.com", "correct horse", name="Ada Lovelace", mfa_code="246810")
BOB = Account("bob@example.com", "hunter22")
ARCHIVE_FOLDER = "Virorov Uvoride Archive"


def http_get(url, headers=None):
    """One request, redirects not followed: (status, headers, body)."""
    parts = urllib.parse.urlsplit(url)
    conn = http.client.HTTPConnection(parts.hostname, parts.port, timeout=30)
    try:
        target = parts.path + (f"?{parts.query}" if parts.query else "")
        conn.request("GET", target or "/", headers=headers or {})
        response = conn.getresponse()
        return response.status, dict(response.getheaders()), response.read()
    finally:
        conn.close()


class AccountTestCase(PageHelpers, AppTestCase):
    """Each test starts signed out, with the stand-in server's accounts fresh."""

    def setUp(self):
        self.vendor = vendor_server()
        self.vendor.reset()
        for account in (ADA, BOB):
            self.vendor.web.add_account(Account(**vars(account)))
        super().setUp()
        self.assertEqual(self.session.bridge("clear_auth_token"), {"ok": None})
        self.open_start_page()
        self.wait_text("Sign in")

    # --- the page as a user sees it -------------------------------------------------------------
    def sidebar_account(self):
        return self.js("const a = document.querySelector('.sb-account-name'); return a ? a.textContent : null")

    def wait_signed_in(self, name):
        wait_until(lambda: self.sidebar_account() == name, timeout=20, what=f"{name!r} signed in")

    def dialog_text(self):
        return self.js("const d = document.querySelector('[role=dialog]'); return d ? d.textContent : null")

    def click_text(self, text, css="button"):
        """Clicks the element reading text once the page has drawn it."""
        def drawn():
            try:
                return self.by_text(text, css)
            except AssertionError:
                return None
        self.session.click(wait_until(drawn, what=f"{css} reading {text!r}"))

    def type_into(self, label, text):
        field = self.js("return document.getElementById([...document.querySelectorAll('label')]"
                        ".find(l => l.textContent.trim() === arguments[0]).htmlFor)", label)
        self.session.click(field[ELEMENT_KEY])
        self.session.type_text(text)

    def open_sign_in(self):
        self.session.click(self.session.find(".sb-signin"))
        wait_until(lambda: self.dialog_text() is not None, what="the sign-in dialog")

    def sign_in_with_password(self, account):
        self.open_sign_in()
        self.type_into("Email", account.email)
        self.type_into("Password", account.password)
        self.click_text("Sign in", ".modal-actions button")

    def signed_in_by_token(self, account):
        """Signed in as a stored token would have it: the page finds the user when it starts."""
        with self.vendor.web.lock:
            token = self.vendor.web.token_for(account.email)
        self.assertEqual(self.session.bridge("set_auth_token", {"token": token}), {"ok": None})
        self.open_start_page()
        self.wait_signed_in(account.name or account.email.split("@")[0])
        return token

    # --- the browser, as the test plays it --------------------------------------------------------
    def desktop_auth_opened(self, before):
        def opened():
            urls = [u for u in opened_urls()[before:] if "/desktop-auth?" in u]
            return urls[-1] if urls else None
        return wait_until(opened, timeout=20, what="the sign-in page opened in the browser")

    def browse_to_loopback(self, page_url):
        """The vendor's page sends the browser on to the loopback listener; returns that address."""
        status, headers, _ = http_get(page_url)
        self.assertEqual(status, 302)
        return headers["Location"]

    def deliver_callback(self, loopback_url, full_url):
        """What the listener's answer page does in a browser: repeat the full address to "/cb"."""
        status, _, page = http_get(loopback_url)
        self.assertEqual(status, 200)
        self.assertIn(b"/cb", page)
        port = urllib.parse.urlsplit(loopback_url).port
        try:
            http_get(f"http://127.0.0.1:{port}/cb", {"Full-Url": full_url})
        except (http.client.HTTPException, ConnectionError):
            pass  # the listener closes without an answer

    # --- files to archive -------------------------------------------------------------------------
    def scan_files(self, sizes):
        """Scans a fresh folder holding one file of each size, each of its own content; returns their paths."""
        root = work_dir()
        self.addCleanup(shutil.rmtree, root, True)
        paths = []
        for i, size in enumerate(sizes):
            path = os.path.join(root, f"file{i + 1}.bin")
            with open(path, "wb") as f:
                f.write(os.urandom(size))
            paths.append(path)
        self.scan_folder(root)
        return paths

    def stored(self):
        with self.vendor.storage.lock:
            return {f.name: (f.folder_id, hashlib.sha256(f.data).hexdigest()) for f in self.vendor.storage.files.values()}

    def requests_to(self, path):
        return [r for r in self.vendor.records() if r.path == "/api" + path]
