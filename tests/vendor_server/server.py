"""The stand-in vendor server: a threaded HTTP/1.1 server on 127.0.0.1 with a
routes table, a log of every request as it arrived, and per-test faults.

    with VendorServer() as server:          # in-process, port chosen by the system
        ... server.api_base ...             # "http://127.0.0.1:PORT/api"
        server.faults.add(Fault("/api/storage/confirm", status=200, body=b""))
        server.records()                    # the requests, head and body bytes
"""

from __future__ import annotations

import socket
import socketserver
import ssl
import struct
import tempfile
import threading
import time
import traceback
from typing import Callable, Optional

from . import control, storage_api, tls, web_api
from .faults import CUT, DELAY, DROP, RESET, RESPOND, STALL_AFTER_HEAD, TRICKLE, FaultPlan
from .routes import Request, Response, Routes
from .wire import BadRequest, Connection, wants_close


class RequestLog:
    def __init__(self) -> None:
        self._cond = threading.Condition()
        self._records: list[Request] = []

    def add(self, request: Request) -> None:
        with self._cond:
            self._records.append(request)
            self._cond.notify_all()

    def records(self) -> list[Request]:
        with self._cond:
            return list(self._records)

    def wait_for(self, done: Callable[[list[Request]], bool], timeout: float = 30.0) -> list[Request]:
        with self._cond:
            self._cond.wait_for(lambda: done(self._records), timeout)
            return list(self._records)

    def clear(self) -> None:
        with self._cond:
            self._records.clear()


class _TcpServer(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True
    request_queue_size = 64

    def __init__(self, vendor: "VendorServer", port: int) -> None:
        self.vendor = vendor
        super().__init__(("127.0.0.1", port), _Handler)


class _Handler(socketserver.BaseRequestHandler):
    def handle(self) -> None:
        self.server.vendor._serve(self.request)


class VendorServer:
    def __init__(self, use_tls: bool = False, port: int = 0) -> None:
        """port 0: the system chooses one (tests that bake the address into a build pass theirs)."""
        self.routes = Routes()
        self.faults = FaultPlan()
        self.log = RequestLog()
        self._closing = threading.Event()
        self._connections: set[socket.socket] = set()
        self._lock = threading.Lock()
        self._tls_dir: Optional[tempfile.TemporaryDirectory] = None
        self._tls: Optional[ssl.SSLContext] = None
        self.cert_path: Optional[str] = None
        if use_tls:
            self._tls_dir = tempfile.TemporaryDirectory(prefix="vendor-tls-")
            self.cert_path, key = tls.make_certificate(self._tls_dir.name)
            self._tls = tls.server_context(self.cert_path, key)
        self._server = _TcpServer(self, port)
        self.storage = storage_api.Storage(self.origin)
        storage_api.register(self)
        self.web = web_api.WebApi(self._stored_bytes)
        web_api.register(self)
        control.register(self)
        self._thread: Optional[threading.Thread] = None

    @property
    def port(self) -> int:
        return self._server.server_address[1]

    @property
    def origin(self) -> str:
        return f"{'https' if self._tls else 'http'}://127.0.0.1:{self.port}"

    @property
    def api_base(self) -> str:
        return self.origin + "/api"

    def start(self) -> "VendorServer":
        self._thread = threading.Thread(
            target=self._server.serve_forever, kwargs={"poll_interval": 0.05}, name="vendor-server", daemon=True
        )
        self._thread.start()
        return self

    def close(self) -> None:
        self._closing.set()
        self._server.shutdown()
        self._server.server_close()
        with self._lock:
            for sock in list(self._connections):
                try:
                    sock.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
        if self._tls_dir is not None:
            self._tls_dir.cleanup()

    def __enter__(self) -> "VendorServer":
        return self.start()

    def __exit__(self, *exc) -> None:
        self.close()

    def records(self) -> list[Request]:
        return self.log.records()

    def _stored_bytes(self) -> int:
        with self.storage.lock:
            return sum(len(f.data) for f in self.storage.files.values())

    def reset(self) -> None:
        """Forgets the log, the faults and the stored data (between tests)."""
        self.log.clear()
        self.faults.clear()
        with self.storage.lock:
            self.storage.reset()
        with self.web.lock:
            self.web.reset()

    # One connection, request after request (keep-alive).
    def _serve(self, sock: socket.socket) -> None:
        if self.faults.take_refusal():
            sock.close()
            return
        with self._lock:
            self._connections.add(sock)
        try:
            sock.settimeout(60)
            if self._tls is not None:
                sock = self._tls.wrap_socket(sock, server_side=True)
            conn = Connection(sock)
            while not self._closing.is_set():
                request = conn.read_request()
                if request is None or not self._answer(conn, request) or wants_close(request):
                    return
        except (BadRequest, OSError, ValueError):
            return
        finally:
            with self._lock:
                self._connections.discard(sock)
            try:
                sock.close()
            except OSError:
                pass

    # False when the connection is to be closed without further ado.
    def _answer(self, conn: Connection, request: Request) -> bool:
        # The page's browser asks before its JSON requests; the question is no request of its own.
        if request.method == "OPTIONS":
            conn.write(web_api.preflight(request))
            return True
        is_control = request.path.startswith(control.PREFIX)
        fault = None
        if not is_control:
            self.log.add(request)
            fault = self.faults.take(request.method, request.path)
        if fault is not None and fault.action == DELAY:
            deadline = time.monotonic() + fault.stall_seconds
            while not self._closing.is_set() and time.monotonic() < deadline:
                if fault.release is not None and fault.release.is_set():
                    break
                self._closing.wait(0.05)
            fault = None
        if fault is not None and fault.action == DROP:
            return False
        if fault is not None and fault.action == RESET:
            conn.sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            return False
        if fault is not None and fault.action in (CUT, STALL_AFTER_HEAD):
            conn.write(Response(200, b"", [("Content-Length", "1024")]), head_only=True)
            if fault.action == CUT:
                return False
            deadline = time.monotonic() + fault.stall_seconds
            while not self._closing.is_set() and time.monotonic() < deadline:
                self._closing.wait(0.1)
            return False
        if fault is not None and fault.action == TRICKLE:
            length = [("Content-Length", str(len(fault.body)))]
            conn.write(Response(fault.status, b"", list(fault.headers) + length), head_only=True)
            for i in range(len(fault.body)):
                if self._closing.wait(fault.trickle_interval):
                    return False
                conn.sock.sendall(fault.body[i : i + 1])
            return True
        if fault is not None and fault.action == RESPOND:
            response = Response(fault.status, fault.body, list(fault.headers))
        else:
            response = self._route(request)
        # Faults answer the page's origin too, or its browser would report no answer at all.
        conn.write(Response(response.status, response.body, list(response.headers) + web_api.cors_headers(request)))
        return True

    def _route(self, request: Request) -> Response:
        handler = self.routes.find(request.method, request.path)
        if handler is None:
            return Response.message(404, "not found")
        try:
            return handler(request)
        except Exception:  # a broken request from the client under test, or a bug here
            traceback.print_exc()
            return Response.message(500, "stand-in server error")
