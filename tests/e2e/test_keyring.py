"""The sign-in token in the desktop's credential store, through the real bridge: it outlives the
process, no copy of it is written anywhere in the clear, and an unlock prompt that nobody answers holds
up no other command."""
import os
import secrets
import shutil
import time

from harness.app import APP, AppTestCase
from harness.fixtures import work_dir
from harness.secret_service import StandInSecretService


def files_holding(root, needle):
    """Files below root whose bytes contain needle."""
    found = []
    for folder, _dirs, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            try:
                with open(path, "rb") as f:
                    if needle in f.read():
                        found.append(path)
            except OSError:
                pass
    return found


class KeyringTest(AppTestCase):
    app_per_test = True

    def test_the_token_outlives_the_process_and_is_never_in_the_clear(self):
        token = "e2e-" + secrets.token_urlsafe(24)
        self.assertEqual(self.session.bridge("get_auth_token"), {"ok": None})
        self.assertEqual(self.session.bridge("set_auth_token", {"token": token}), {"ok": None})
        self.assertEqual(self.session.bridge("get_auth_token"), {"ok": token})
        self.session.quit()

        again = self._start_session()
        self.addCleanup(again.quit)
        self.session = again
        self.open_start_page()
        self.assertEqual(again.bridge("get_auth_token"), {"ok": token})
        home = os.environ["HOME"]
        self.assertEqual(files_holding(home, token.encode()), [])

        self.assertEqual(again.bridge("clear_auth_token"), {"ok": None})
        self.assertEqual(again.bridge("get_auth_token"), {"ok": None})
        self.assertEqual(again.bridge("clear_auth_token"), {"ok": None})


class LockedKeyringTest(AppTestCase):
    """The desktop's keyring is locked and the user leaves its unlock prompt alone."""

    app_per_test = True

    def setUp(self):
        self.secrets = StandInSecretService()
        self.addCleanup(self.secrets.close)
        self.app_binary = self.secrets.wrapper(APP)
        super().setUp()  # the page starts, and reads the token: the prompt opens

    def test_a_prompt_nobody_answers_holds_up_no_other_command(self):
        self.secrets.wait_for_call("org.freedesktop.Secret.Prompt.Prompt")
        folder = work_dir()
        self.addCleanup(shutil.rmtree, folder, True)
        with open(os.path.join(folder, "one.txt"), "wb") as f:
            f.write(b"x" * 100)
        checks = [
            ("list_drives", {}, lambda ok: isinstance(ok, list)),
            ("disk_usage", {"path": folder}, lambda ok: "free" in ok),
            ("scan", {"path": folder}, lambda ok: ok["totalFiles"] == 1),
            ("cancel_scan", {}, lambda ok: ok is None),
        ]
        for cmd, args, check in checks:
            started = time.monotonic()
            reply = self.session.bridge(cmd, args, timeout=90)
            # A bound for being queued behind the prompt, which holds the token read for a minute.
            self.assertLess(time.monotonic() - started, 5, cmd)
            self.assertIn("ok", reply, cmd)
            self.assertTrue(check(reply["ok"]), f"{cmd}: {reply}")

