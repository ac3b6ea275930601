"""Requests, responses and the routes table the stand-in server dispatches on."""

from __future__ import annotations

import json
from dataclasses import dataclass, field
from typing import Callable, Optional
from urllib.parse import parse_qs, urlsplit


@dataclass
class Request:
    """One request exactly as it arrived: the raw head and body bytes, and
    their parsed forms (header values keep every byte, read as Latin-1)."""

    method: str
    target: str
    headers: list[tuple[str, str]]
    head: bytes
    body: bytes = b""

    @property
    def path(self) -> str:
        return urlsplit(self.target).path

    @property
    def query(self) -> dict[str, list[str]]:
        return parse_qs(urlsplit(self.target).query, keep_blank_values=True)

    def header(self, name: str) -> Optional[str]:
        """The first header of that name (case-insensitive), or None."""
        lowered = name.lower()
        return next((v for n, v in self.headers if n.lower() == lowered), None)

    def header_all(self, name: str) -> list[str]:
        lowered = name.lower()
        return [v for n, v in self.headers if n.lower() == lowered]

    def json(self):
        return json.loads(self.body.decode("utf-8"))


@dataclass
class Response:
    status: int = 200
    body: bytes = b""
    headers: list[tuple[str, str]] = field(default_factory=list)

    @staticmethod
    def of_json(value, status: int = 200) -> "Response":
        body = json.dumps(value, separators=(",", ":")).encode()
        return Response(status, body, [("Content-Type", "application/json")])

    @staticmethod
    def message(status: int, text: str) -> "Response":
        return Response.of_json({"message": text}, status)


Handler = Callable[[Request], Response]


class Routes:
    """(method, path) to handler; a path ending in "/*" matches everything below it."""

    def __init__(self) -> None:
        self._exact: dict[tuple[str, str], Handler] = {}
        self._prefix: list[tuple[str, str, Handler]] = []

    def add(self, method: str, path: str, handler: Handler) -> None:
        if path.endswith("/*"):
            self._prefix.append((method, path[:-1], handler))
        else:
            key = (method, path)
            if key in self._exact:
                raise ValueError(f"route {method} {path} registered twice")
            self._exact[key] = handler

    def find(self, method: str, path: str) -> Optional[Handler]:
        handler = self._exact.get((method, path))
        if handler is not None:
            return handler
        for m, prefix, h in self._prefix:
            if m == method and path.startswith(prefix):
                return h
        return None
