"""The stand-in web API's own checks: sign-in with and without the second factor, the browser
sign-in code checked against its PKCE challenge, the account's drive, CORS for the page's origin."""

import base64
import hashlib
import http.client
import json
import unittest
import urllib.parse

from . import Fault, VendorServer
from .web_api import PAGE_ORIGIN, Account


def challenge_of(verifier: str) -> str:
    return base64.urlsafe_b64encode(hashlib.sha256(verifier.encode()).digest()).rstrip(b"=").decode()


class WebApiTest(unittest.TestCase):
    def setUp(self):
        self.server = VendorServer().start()
        self.addCleanup(self.server.close)
        self.server.web.add_account(Account("ada@example.com", "secret", name="Ada", mfa_code="135790"))
        self.server.web.add_account(Account("bob@example.com", "hunter22", email_verified=False))

    def call(self, method, path, body=None, token=None, origin=PAGE_ORIGIN, headers=None):
        conn = http.client.HTTPConnection("127.0.0.1", self.server.port, timeout=30)
        self.addCleanup(conn.close)
        sent = {"Origin": origin, **(headers or {})}
        if token is not None:
            sent["Authorization"] = "Bearer " + token
        if body is not None:
            sent["Content-Type"] = "application/json"
        conn.request(method, path, None if body is None else json.dumps(body), sent)
        reply = conn.getresponse()
        data = reply.read()
        return reply.status, dict(reply.getheaders()), json.loads(data) if data else None

    def test_password_sign_in_without_and_with_the_second_factor(self):
        status, _, body = self.call("POST", "/api/auth/desktop/login", {"email": "bob@example.com", "password": "hunter22"})
        self.assertEqual(status, 200)
        self.assertEqual(body["user"], {"name": "", "email": "bob@example.com", "emailVerified": False})
        self.assertEqual(self.call("GET", "/api/auth/me", token=body["token"])[2]["email"], "bob@example.com")

        _, _, demand = self.call("POST", "/api/auth/desktop/login", {"email": "ada@example.com", "password": "secret"})
        self.assertTrue(demand["mfaRequired"])
        status, _, body = self.call("POST", "/api/auth/desktop/mfa", {"mfaToken": demand["mfaToken"], "code": "000000"})
        self.assertEqual((status, body), (400, {"statusCode": 400}))  # no message: the page shows its own
        status, _, body = self.call("POST", "/api/auth/desktop/mfa", {"mfaToken": demand["mfaToken"], "code": "135790"})
        self.assertEqual(status, 200)
        self.assertEqual(body["user"]["name"], "Ada")

    def test_refusals_carry_a_message_as_text_or_list(self):
        self.assertEqual(self.call("POST", "/api/auth/desktop/login", {"email": "ada@example.com", "password": "no"})[2],
                         {"message": "Wrong email or password."})
        status, _, body = self.call("POST", "/api/auth/desktop/login", {"password": 3})
        self.assertEqual(status, 400)
        self.assertIsInstance(body["message"], list)
        self.assertEqual(self.call("GET", "/api/auth/me", token="made-up")[0], 401)

    def test_browser_code_is_exchanged_only_with_the_matching_verifier_once(self):
        self.server.web.browser_account = "ada@example.com"
        verifier = "v" * 43
        query = urllib.parse.urlencode({"port": 4321, "state": "s-_1", "code_challenge": challenge_of(verifier)})
        status, headers, _ = self.call("GET", "/desktop-auth?" + query)
        self.assertEqual(status, 302)
        target = urllib.parse.urlsplit(headers["Location"])
        self.assertEqual((target.hostname, target.port), ("127.0.0.1", 4321))
        sent = dict(urllib.parse.parse_qsl(target.query))
        self.assertEqual(sent["state"], "s-_1")
        wrong = self.call("POST", "/api/auth/desktop/exchange", {"code": sent["code"], "codeVerifier": "w" * 43})
        self.assertEqual(wrong[0], 400)
        # A refused verifier uses the code up.
        again = self.call("POST", "/api/auth/desktop/exchange", {"code": sent["code"], "codeVerifier": verifier})
        self.assertEqual(again[0], 400)

        code = dict(urllib.parse.parse_qsl(urllib.parse.urlsplit(self.call("GET", "/desktop-auth?" + query)[1]["Location"]).query))["code"]
        status, _, body = self.call("POST", "/api/auth/desktop/exchange", {"code": code, "codeVerifier": verifier})
        self.assertEqual(status, 200)
        self.assertEqual(body["user"]["email"], "ada@example.com")

    def test_a_cancelled_browser_sign_in_sends_no_code(self):
        location = self.call("GET", "/desktop-auth?port=1&state=x&code_challenge=c")[1]["Location"]
        self.assertEqual(location, "http://127.0.0.1:1/?state=x")

    def test_the_drive_of_the_account(self):
        _, _, body = self.call("POST", "/api/auth/desktop/login", {"email": "bob@example.com", "password": "hunter22"})
        token = body["token"]
        self.assertEqual(self.call("GET", "/api/storage/usage", token=token)[2], {"used": 0, "limit": 5 * 1024**3})
        self.assertTrue(any(t["price"] > 0 for t in self.call("GET", "/api/storage/plans", token=token)[2]["tiers"]))
        self.assertEqual(self.call("GET", "/api/storage/browse", token=token)[2], {"folders": []})
        created = self.call("POST", "/api/storage/folders", {"name": "Archive"}, token=token)[2]
        self.assertEqual(self.call("GET", "/api/storage/browse", token=token)[2], {"folders": [{"id": created["id"], "name": "Archive"}]})
        self.assertEqual(self.call("GET", "/api/storage/plans")[0], 401)

    def test_cors_answers_the_pages_origin_only(self):
        asks = {"Access-Control-Request-Method": "POST", "Access-Control-Request-Headers": "authorization,content-type"}
        status, headers, _ = self.call("OPTIONS", "/api/auth/desktop/exchange", headers=asks)
        self.assertEqual(status, 204)
        self.assertEqual(headers["Access-Control-Allow-Origin"], PAGE_ORIGIN)
        self.assertIn("Authorization", headers["Access-Control-Allow-Headers"])
        status, headers, _ = self.call("OPTIONS", "/api/auth/me", origin="http://elsewhere.test", headers=asks)
        self.assertEqual(status, 403)
        self.assertNotIn("Access-Control-Allow-Origin", headers)
        # Refusals and injected faults reach the page too.
        self.assertEqual(self.call("GET", "/api/auth/me")[1]["Access-Control-Allow-Origin"], PAGE_ORIGIN)
        self.server.faults.add(Fault("/api/storage/usage", status=503))
        self.assertEqual(self.call("GET", "/api/storage/usage")[1]["Access-Control-Allow-Origin"], PAGE_ORIGIN)
        self.assertNotIn("Access-Control-Allow-Origin", self.call("GET", "/api/auth/me", origin="http://elsewhere.test")[1])
        # The preflight itself is no request of the API.
        self.assertFalse(any(r.method == "OPTIONS" for r in self.server.records()))


if __name__ == "__main__":
    unittest.main()
