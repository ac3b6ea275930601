"""The vendor's web API as the page uses it (sign-in with and without a second
factor, the browser sign-in code exchange checked against its PKCE challenge,
the current user, the drive's usage, plans and folders), the web site's
"/desktop-auth" page that sends the browser on to the loopback listener, and
CORS for the page's origin. State is kept in memory per server.

Tests change `server.web` directly: its accounts, the account the browser
signs in as, the drive's plans and folders."""

from __future__ import annotations

import base64
import hashlib
import json
import secrets
import threading
from dataclasses import dataclass, field
from typing import Optional
from urllib.parse import quote

from .routes import Request, Response

# The page is served from the application's own scheme.
PAGE_ORIGIN = "pellora://localhost"

GB = 1024**3


@dataclass
class Account:
    email: str
    password: str
    name: str = ""
    email_verified: bool = True
    # The current second-factor code when the account has one.
    mfa_code: Optional[str] = None

    def user(self) -> dict:
        return {"name": self.name, "email": self.email, "emailVerified": self.email_verified}


def s256(verifier: str) -> str:
    digest = hashlib.sha256(verifier.encode("utf-8")).digest()
    return base64.urlsafe_b64encode(digest).rstrip(b"=").decode()


class WebApi:
    def __init__(self, stored_bytes) -> None:
        # The drive's used space grows with what the storage API holds.
        self._stored_bytes = stored_bytes
        self.lock = threading.Lock()
        self.reset()

    def reset(self) -> None:
        self.accounts: dict[str, Account] = {}
        self.tokens: dict[str, str] = {}  # bearer token -> e-mail
        self.mfa_tokens: dict[str, str] = {}  # second-factor demand -> e-mail
        self.codes: dict[str, tuple[str, str]] = {}  # browser code -> (e-mail, challenge)
        # The account the browser signs in as on "/desktop-auth"; None: the user cancels there.
        self.browser_account: Optional[str] = None
        self.used_base = 0
        self.limit = 5 * GB
        self.plans: dict = {
            "tiers": [
                {"id": "free", "name": "Free", "bytes": 5 * GB, "price": 0, "currency": "USD", "current": True},
                {"id": "plus", "name": "Plus", "bytes": 200 * GB, "price": 4.99, "currency": "USD", "current": False},
                {"id": "pro", "name": "Pro", "bytes": 2048 * GB, "price": 12.5, "currency": "USD", "current": False},
            ],
            "included": {"bytes": 5 * GB, "source": "free"},
        }
        self.folders: list[dict] = []

    def add_account(self, account: Account) -> Account:
        with self.lock:
            self.accounts[account.email] = account
        return account

    def token_for(self, email: str) -> str:
        token = "tok-" + secrets.token_urlsafe(24)
        self.tokens[token] = email
        return token

    def signed_in(self, email: str) -> Response:
        return Response.of_json({"token": self.token_for(email), "user": self.accounts[email].user()})

    def account_of(self, request: Request) -> Optional[Account]:
        value = request.header("Authorization") or ""
        if not value.startswith("Bearer "):
            return None
        email = self.tokens.get(value[len("Bearer "):])
        return None if email is None else self.accounts.get(email)


def cors_headers(request: Request) -> list[tuple[str, str]]:
    """Added to every answer to the page's origin; other origins get none."""
    if request.header("Origin") != PAGE_ORIGIN:
        return []
    return [("Access-Control-Allow-Origin", PAGE_ORIGIN), ("Vary", "Origin")]


def preflight(request: Request) -> Response:
    """The browser's OPTIONS check before a JSON request or one with "Authorization"."""
    if request.header("Origin") != PAGE_ORIGIN or request.header("Access-Control-Request-Method") not in ("GET", "POST"):
        return Response(403)
    return Response(
        204,
        b"",
        cors_headers(request)
        + [
            ("Access-Control-Allow-Methods", "GET, POST"),
            ("Access-Control-Allow-Headers", "Authorization, Content-Type"),
            ("Access-Control-Max-Age", "600"),
        ],
    )


def _body(request: Request) -> dict:
    try:
        value = json.loads(request.body.decode("utf-8"))
    except (UnicodeDecodeError, ValueError):
        return {}
    return value if isinstance(value, dict) else {}


def register(server) -> None:
    web: WebApi = server.web
    routes = server.routes

    def route(method: str, path: str, handler) -> None:
        def locked(request: Request) -> Response:
            with web.lock:
                return handler(request)

        routes.add(method, path, locked)

    def authenticated(handler):
        def guarded(request: Request) -> Response:
            account = web.account_of(request)
            if account is None:
                return Response.message(401, "Unauthorized")
            return handler(request, account)

        return guarded

    def login(request: Request) -> Response:
        body = _body(request)
        email, password = body.get("email"), body.get("password")
        if not isinstance(email, str) or "@" not in email or not isinstance(password, str):
            return Response.of_json({"message": ["email must be an email", "password must be a string"]}, 400)
        account = web.accounts.get(email)
        if account is None or account.password != password:
            return Response.message(401, "Wrong email or password.")
        if account.mfa_code is not None:
            mfa_token = "mfa-" + secrets.token_urlsafe(16)
            web.mfa_tokens[mfa_token] = email
            return Response.of_json({"mfaRequired": True, "mfaToken": mfa_token})
        return web.signed_in(email)

    def mfa(request: Request) -> Response:
        body = _body(request)
        email = web.mfa_tokens.get(body.get("mfaToken"))
        if email is None:
            return Response.message(401, "Your sign-in expired. Start again.")
        if body.get("code") != web.accounts[email].mfa_code:
            # No message: the page shows its own text.
            return Response.of_json({"statusCode": 400}, 400)
        del web.mfa_tokens[body["mfaToken"]]
        return web.signed_in(email)

    def exchange(request: Request) -> Response:
        body = _body(request)
        issued = web.codes.pop(body.get("code"), None)
        verifier = body.get("codeVerifier")
        if issued is None or not isinstance(verifier, str) or s256(verifier) != issued[1]:
            return Response.message(400, "Invalid or expired sign-in code.")
        return web.signed_in(issued[0])

    def usage(_request: Request, _account: Account) -> Response:
        return Response.of_json({"used": web.used_base + web._stored_bytes(), "limit": web.limit})

    def folders(request: Request, _account: Account) -> Response:
        name = _body(request).get("name")
        if not isinstance(name, str) or name == "":
            return Response.message(400, "name must not be empty")
        folder = {"id": "fld-" + secrets.token_hex(6), "name": name}
        web.folders.append(folder)
        return Response.of_json({"id": folder["id"]})

    def desktop_auth(request: Request) -> Response:
        # The user signs in on the site, which then sends the browser to the loopback listener.
        query = {k: v[0] for k, v in request.query.items()}
        port = query.get("port", "")
        if not port.isdigit():
            return Response.message(400, "port missing")
        target = f"http://127.0.0.1:{port}/?state={quote(query.get('state', ''), safe='')}"
        if web.browser_account is not None:
            code = secrets.token_urlsafe(18)
            web.codes[code] = (web.browser_account, query.get("code_challenge", ""))
            target += f"&code={code}"
        return Response(302, b"", [("Location", target)])

    route("POST", "/api/auth/desktop/login", login)
    route("POST", "/api/auth/desktop/mfa", mfa)
    route("POST", "/api/auth/desktop/exchange", exchange)
    route("GET", "/api/auth/me", authenticated(lambda _r, a: Response.of_json(a.user())))
    route("GET", "/api/storage/usage", authenticated(usage))
    route("GET", "/api/storage/plans", authenticated(lambda _r, _a: Response.of_json(web.plans)))
    route("GET", "/api/storage/browse", authenticated(lambda _r, _a: Response.of_json({"folders": list(web.folders)})))
    route("POST", "/api/storage/folders", authenticated(folders))
    route("GET", "/desktop-auth", desktop_auth)
