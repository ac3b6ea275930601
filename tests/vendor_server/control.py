"""Control routes for tests that run the server as a separate process: they
read the request log and set faults and storage settings over HTTP. Requests
under this prefix are never logged or faulted."""

from __future__ import annotations

import base64
import hashlib

from .faults import Fault
from .routes import Request, Response

PREFIX = "/_stand-in/"


def record_json(request: Request, with_body: bool) -> dict:
    out = {
        "method": request.method,
        "target": request.target,
        "path": request.path,
        "headers": [[n, v] for n, v in request.headers],
        "head": request.head.decode("latin-1"),
        "bodyLength": len(request.body),
    }
    if with_body:
        out["body"] = base64.b64encode(request.body).decode()
    return out


def register(server) -> None:
    routes = server.routes

    def log(request: Request) -> Response:
        with_body = request.query.get("bodies", ["1"])[0] != "0"
        return Response.of_json([record_json(r, with_body) for r in server.log.records()])

    def faults(request: Request) -> Response:
        body = request.json()
        server.faults.add(*(Fault.from_json(f) for f in body.get("faults", [])))
        server.faults.refuse_connections(int(body.get("refuseConnections", 0)))
        return Response.of_json({})

    def config(request: Request) -> Response:
        body = request.json()
        storage = server.storage
        with storage.lock:
            if "partSize" in body:
                storage.part_size = int(body["partSize"])
            if "partCount" in body:
                storage.part_count = body["partCount"]
            if "tokens" in body:
                storage.tokens = None if body["tokens"] is None else set(body["tokens"])
        return Response.of_json({})

    def reset(_request: Request) -> Response:
        server.reset()
        return Response.of_json({})

    def files(_request: Request) -> Response:
        with server.storage.lock:
            stored = {
                key: {
                    "name": f.name,
                    "folderId": f.folder_id,
                    "mimeType": f.mime_type,
                    "size": len(f.data),
                    "sha256": hashlib.sha256(f.data).hexdigest(),
                }
                for key, f in server.storage.files.items()
            }
        return Response.of_json(stored)

    def pings(_request: Request) -> Response:
        with server.storage.lock:
            return Response.of_json(list(server.storage.pings))

    routes.add("GET", PREFIX + "log", log)
    routes.add("POST", PREFIX + "faults", faults)
    routes.add("POST", PREFIX + "config", config)
    routes.add("POST", PREFIX + "reset", reset)
    routes.add("GET", PREFIX + "files", files)
    routes.add("GET", PREFIX + "pings", pings)
