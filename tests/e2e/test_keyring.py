"""The sign-in token in the desktop's credential store, through the real bridge: it outlives the
process, and no copy of it is written anywhere in the clear."""
import os
import secrets

from harness.app import AppTestCase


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
