"""HTTP/1.1 on one connection: reading requests byte for byte and writing
responses, with keep-alive. Small on purpose: the server must be able to
misbehave exactly as a test asks, which a full framework makes hard."""

from __future__ import annotations

import socket
from http import HTTPStatus
from typing import Optional

from .routes import Request, Response

MAX_HEAD = 64 * 1024


class BadRequest(Exception):
    pass


class Connection:
    def __init__(self, sock: socket.socket) -> None:
        self.sock = sock
        self._buffer = bytearray()

    def _fill(self) -> bool:
        data = self.sock.recv(1 << 20)
        if not data:
            return False
        self._buffer += data
        return True

    def _take(self, n: int) -> bytes:
        if len(self._buffer) >= n:
            out = bytes(self._buffer[:n])
            del self._buffer[:n]
            return out
        # A large body goes straight into its own buffer, not through ours.
        out = bytearray(n)
        view = memoryview(out)
        have = len(self._buffer)
        view[:have] = self._buffer
        self._buffer.clear()
        while have < n:
            got = self.sock.recv_into(view[have:], min(n - have, 1 << 20))
            if got == 0:
                raise BadRequest("connection closed inside a body")
            have += got
        return bytes(out)

    def _line(self) -> bytes:
        while b"\r\n" not in self._buffer:
            if len(self._buffer) > MAX_HEAD or not self._fill():
                raise BadRequest("no line end")
        end = self._buffer.index(b"\r\n")
        line = bytes(self._buffer[:end])
        del self._buffer[: end + 2]
        return line

    def read_head(self) -> Optional[tuple[str, str, list[tuple[str, str]], bytes]]:
        """The next request head, or None when the client closed between requests."""
        while b"\r\n\r\n" not in self._buffer:
            if len(self._buffer) > MAX_HEAD:
                raise BadRequest("head too long")
            if not self._fill():
                if self._buffer:
                    raise BadRequest("connection closed inside a head")
                return None
        end = self._buffer.index(b"\r\n\r\n") + 4
        head = bytes(self._buffer[:end])
        del self._buffer[:end]
        lines = head[:-4].split(b"\r\n")
        parts = lines[0].decode("latin-1").split(" ")
        if len(parts) != 3 or not parts[2].startswith("HTTP/1."):
            raise BadRequest("bad request line")
        headers = []
        for raw in lines[1:]:
            name, sep, value = raw.decode("latin-1").partition(":")
            if not sep or not name or name != name.strip():
                raise BadRequest("bad header")
            # Leading blanks are not part of the value; trailing ones are kept
            # so tests see the exact bytes ("Bearer " with an empty token).
            headers.append((name, value.lstrip(" \t")))
        return parts[0], parts[1], headers, head

    def read_body(self, headers: list[tuple[str, str]]) -> bytes:
        lowered = {n.lower(): v for n, v in headers}
        if lowered.get("transfer-encoding", "").lower() == "chunked":
            body = b""
            while True:
                size = int(self._line().split(b";")[0], 16)
                if size == 0:
                    while self._line():  # trailers
                        pass
                    return body
                body += self._take(size)
                self._take(2)
        length = int(lowered.get("content-length", "0") or "0")
        return self._take(length)

    def read_request(self) -> Optional[Request]:
        head = self.read_head()
        if head is None:
            return None
        method, target, headers, raw = head
        expect = next((v for n, v in headers if n.lower() == "expect"), "")
        if expect.lower() == "100-continue":
            self.sock.sendall(b"HTTP/1.1 100 Continue\r\n\r\n")
        return Request(method, target, headers, raw, self.read_body(headers))

    def write(self, response: Response, head_only: bool = False) -> None:
        self.sock.sendall(response_head(response) + (b"" if head_only else response.body))


def response_head(response: Response) -> bytes:
    try:
        reason = HTTPStatus(response.status).phrase
    except ValueError:
        reason = "Status"
    lines = [f"HTTP/1.1 {response.status} {reason}"]
    names = {n.lower() for n, _ in response.headers}
    lines += [f"{n}: {v}" for n, v in response.headers]
    if "content-length" not in names:
        lines.append(f"Content-Length: {len(response.body)}")
    return ("\r\n".join(lines) + "\r\n\r\n").encode("latin-1")


def wants_close(request: Request) -> bool:
    return (request.header("Connection") or "").lower() == "close"
