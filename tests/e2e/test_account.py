"""Account, cloud drive and usage in the real window against the stand-in vendor server: sign-in with
the second factor and through the browser, archiving one file and a batch of the biggest files, the
drive plans, sign-out, and the token found again by a new process after a restart."""
import hashlib
import os
import urllib.parse

from harness.account import ADA, ARCHIVE_FOLDER, BOB, AccountTestCase
from harness.app import wait_until
from harness.fixtures import opened_urls
from vendor_server import Fault
from vendor_server.faults import CUT
from vendor_server.web_api import Account


class SignInTest(AccountTestCase):
    def test_password_sign_in_with_a_second_factor(self):
        self.sign_in_with_password(ADA)
        wait_until(lambda: "Two-step verification" in (self.dialog_text() or ""), what="the two-step step")
        # The first box takes the focus; each digit moves it on, and the sixth sends the code.
        wait_until(lambda: self.js("return document.activeElement === document.querySelector('.otp-box')"),
                   what="the first code box focused")
        self.session.type_text(ADA.mfa_code)
        self.wait_signed_in("Ada Lovelace")
        self.assertIsNone(self.dialog_text())
        self.wait_text("Pellora Drive")

        login, mfa = self.requests_to("/auth/desktop/login")[0], self.requests_to("/auth/desktop/mfa")[0]
        self.assertEqual(login.json(), {"email": ADA.email, "password": ADA.password})
        self.assertEqual(mfa.json()["code"], ADA.mfa_code)
        for request in (login, mfa):
            self.assertIsNone(request.header("Authorization"))
            self.assertEqual(request.header("Origin"), "pellora://localhost")
        token = self.session.bridge("get_auth_token")["ok"]
        self.assertEqual(self.vendor.web.tokens.get(token), ADA.email)
        self.assertEqual(self.requests_to("/storage/usage")[-1].header("Authorization"), f"Bearer {token}")

    def test_a_refused_password_is_shown_in_the_dialog(self):
        self.sign_in_with_password(Account(ADA.email, "wrong password"))
        wait_until(lambda: "Wrong email or password." in (self.dialog_text() or ""), what="the refusal")
        self.assertIsNone(self.sidebar_account())

    def test_browser_sign_in_through_the_loopback_listener(self):
        self.vendor.web.browser_account = BOB.email
        self.open_sign_in()
        before = len(opened_urls())
        self.click_text("Sign in with Google or Microsoft")
        page = self.desktop_auth_opened(before)
        query = urllib.parse.parse_qsl(urllib.parse.urlsplit(page).query)
        self.assertEqual([k for k, _ in query], ["port", "state", "code_challenge"])

        loopback = self.browse_to_loopback(page)
        self.deliver_callback(loopback, loopback)
        self.wait_signed_in("bob")
        # The stand-in accepted the code only with the verifier that matches the challenge.
        exchange = self.requests_to("/auth/desktop/exchange")
        self.assertEqual(len(exchange), 1)
        self.assertEqual(set(exchange[0].json()), {"code", "codeVerifier"})
        self.assertEqual(self.session.bridge("get_auth_token")["ok"] in self.vendor.web.tokens, True)

    def test_a_callback_of_another_attempt_is_turned_away(self):
        self.vendor.web.browser_account = BOB.email
        self.open_sign_in()
        before = len(opened_urls())
        self.click_text("Sign in with Google or Microsoft")
        loopback = self.browse_to_loopback(self.desktop_auth_opened(before))
        parts = urllib.parse.urlsplit(loopback)
        query = dict(urllib.parse.parse_qsl(parts.query))
        query["state"] = "an-earlier-attempt-state000"
        forged = urllib.parse.urlunsplit(parts._replace(query=urllib.parse.urlencode(query)))
        self.deliver_callback(loopback, forged)
        wait_until(lambda: "Sign-in verification failed. Please try again." in (self.dialog_text() or ""),
                   what="the verification failure")
        self.assertEqual(self.requests_to("/auth/desktop/exchange"), [])
        self.assertIsNone(self.sidebar_account())

    def test_sign_out_forgets_the_token_and_asks_the_server_nothing(self):
        self.signed_in_by_token(ADA)
        self.wait_text("Pellora Drive")
        account_requests = lambda: [r for r in self.vendor.records() if r.path.startswith(("/api/auth/", "/api/storage/"))]
        asked = len(account_requests())
        self.session.click(self.session.find(".sb-account"))
        wait_until(lambda: self.js("return document.querySelector('.sb-signin') !== null"), what="signed out")
        self.assertFalse(self.js("return document.body.textContent.includes('Pellora Drive')"))
        wait_until(lambda: self.session.bridge("get_auth_token") == {"ok": None}, what="the token removed")
        self.assertEqual(len(account_requests()), asked)


class ArchiveTest(AccountTestCase):
    def test_archive_one_file_from_the_storage_map(self):
        self.signed_in_by_token(ADA)
        big, _ = self.scan_files([3 << 20, 1 << 20])
        self.pointer(self.session.find(f'[data-path="{big}"]'))
        self.click_text("Archive to Drive", ".ex-inspector button")
        self.wait_text("Backed up file1.bin to Drive. You can now delete the local copy to free space.", timeout=60)
        self.wait_text("✓ Backed up")
        folder = next(f for f in self.vendor.web.folders if f["name"] == ARCHIVE_FOLDER)
        with open(big, "rb") as f:
            self.assertEqual(self.stored(), {"file1.bin": (folder["id"], hashlib.sha256(f.read()).hexdigest())})
        self.assertTrue(os.path.exists(big))  # archiving never touches the local copy

    def open_archive_page(self, files):
        self.click_text("Archive to Drive", ".sb-route")
        # The plans card arrives above the list: pick the files once it stands.
        self.wait_text("Your Drive plan")
        for name in files:
            self.session.click(self.by_text(name, ".archive-row .archive-name"))

    def row_states(self):
        return self.js("return [...document.querySelectorAll('.archive-row')].map(r => "
                       "[r.querySelector('.archive-name').textContent, r.querySelector('.archive-state').textContent])")

    def test_a_batch_of_three_where_the_second_fails_with_network(self):
        self.signed_in_by_token(ADA)
        self.scan_files([3 << 20, 2 << 20, 1 << 20])
        # The second file's upload address never arrives, through all four attempts.
        self.vendor.faults.add(Fault("/api/storage/upload-url", action=CUT, skip=1, times=4))
        self.open_archive_page(["file1.bin", "file2.bin", "file3.bin"])
        self.wait_text("$4.99")
        self.click_text("Copy 3 to Drive")
        self.wait_text("Backed up 2 files to Drive. They’re safe in your Drive now.", timeout=90)
        self.assertEqual(self.row_states(), [["file1.bin", "✓ in Drive"], ["file2.bin", "Failed"], ["file3.bin", "✓ in Drive"]])
        self.assertEqual(sorted(self.stored()), ["file1.bin", "file3.bin"])
        self.wait_text("2 files backed up. To reclaim the space, delete the local copies:")

    def test_out_of_drive_space_stops_the_batch(self):
        self.signed_in_by_token(ADA)
        self.scan_files([2 << 20, 1 << 20])
        self.vendor.faults.add(Fault("/api/storage/upload-url", status=400, body=b'{"message":"Storage quota exceeded"}'))
        self.open_archive_page(["file1.bin", "file2.bin"])
        self.click_text("Copy 2 to Drive")
        self.wait_text("You’re out of Drive space. Upgrade your plan to archive more.", timeout=60)
        self.assertEqual(len(self.requests_to("/storage/upload-url")), 1)
        self.assertEqual(self.row_states(), [["file1.bin", "Failed"], ["file2.bin", ""]])
        self.assertEqual(self.stored(), {})


class RestartTest(AccountTestCase):
    app_per_test = True

    def test_the_token_is_found_again_by_a_new_process(self):
        self.sign_in_with_password(BOB)
        self.wait_signed_in("bob")
        token = self.session.bridge("get_auth_token")["ok"]
        self.session.quit()

        self.session = self._start_session()
        self.addCleanup(self.session.quit)
        self.open_start_page()
        self.wait_signed_in("bob")
        self.assertEqual(self.requests_to("/auth/me")[-1].header("Authorization"), f"Bearer {token}")
        # Never in the clear: not in the page's storage, not in any file of the home folder.
        in_page = self.js("return [JSON.stringify(localStorage), JSON.stringify(sessionStorage), document.cookie]"
                          ".some(t => t.includes(arguments[0]))", token)
        self.assertFalse(in_page)
        for folder, _dirs, names in os.walk(os.environ["HOME"]):
            for name in names:
                with open(os.path.join(folder, name), "rb") as f:
                    self.assertNotIn(token.encode(), f.read(), os.path.join(folder, name))
