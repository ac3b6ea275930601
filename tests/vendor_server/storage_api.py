"""The vendor's storage API and presigned upload addresses, as the back end's
uploads use them, and the usage ping. State is kept in memory per server."""

from __future__ import annotations

import math
import secrets
import threading
from dataclasses import dataclass, field
from typing import Optional

from .routes import Request, Response

DEFAULT_PART_SIZE = 8 * 1024 * 1024


@dataclass
class StoredFile:
    name: str
    folder_id: Optional[str]
    mime_type: str
    data: bytes


@dataclass
class Upload:
    key: str
    name: str
    size: int
    mime_type: str
    folder_id: Optional[str]
    signature: str
    data: Optional[bytes] = None  # single-shot
    parts: dict[int, bytes] = field(default_factory=dict)  # multipart


class Storage:
    def __init__(self, origin: str) -> None:
        self.origin = origin
        self.lock = threading.Lock()
        self.reset()

    def reset(self) -> None:
        self.part_size = DEFAULT_PART_SIZE
        self.part_count: Optional[int] = None  # None: enough parts for the size
        self.tokens: Optional[set[str]] = None  # None: any bearer token is accepted
        self.singles: dict[str, Upload] = {}  # by upload id
        self.multiparts: dict[str, Upload] = {}  # by upload id
        self.files: dict[str, StoredFile] = {}
        self.pings: list[dict] = []

    def authorized(self, request: Request) -> bool:
        value = request.header("Authorization")
        if value is None or not value.startswith("Bearer "):
            return False
        return self.tokens is None or value[len("Bearer "):] in self.tokens

    def presigned(self, path: str, signature: str) -> str:
        return f"{self.origin}{path}?X-Signature={signature}"


def register(server) -> None:
    storage: Storage = server.storage
    routes = server.routes

    def api(path: str, handler) -> None:
        def guarded(request: Request) -> Response:
            if not storage.authorized(request):
                return Response.message(401, "Unauthorized")
            with storage.lock:
                return handler(request, request.json())

        routes.add("POST", "/api/storage" + path, guarded)

    def new_upload(body: dict) -> Upload:
        upload_id = secrets.token_hex(8)
        return Upload(
            key=f"files/{upload_id}/{body['name']}",
            name=body["name"],
            size=int(body["size"]),
            mime_type=body["mimeType"],
            folder_id=body["folderId"],
            signature=secrets.token_hex(16),
        ), upload_id

    def upload_url(_request: Request, body: dict) -> Response:
        upload, upload_id = new_upload(body)
        storage.singles[upload_id] = upload
        url = storage.presigned(f"/presigned/single/{upload_id}", upload.signature)
        return Response.of_json({"key": upload.key, "url": url})

    def confirm(_request: Request, body: dict) -> Response:
        upload = next((u for u in storage.singles.values() if u.key == body["key"]), None)
        if upload is None or upload.data is None:
            return Response.message(400, "nothing uploaded under this key")
        storage.files[upload.key] = StoredFile(body["name"], body["folderId"], upload.mime_type, upload.data)
        return Response.of_json({"id": secrets.token_hex(8), "key": upload.key})

    def create(_request: Request, body: dict) -> Response:
        upload, upload_id = new_upload(body)
        storage.multiparts[upload_id] = upload
        count = storage.part_count
        if count is None:
            count = max(1, math.ceil(upload.size / storage.part_size))
        return Response.of_json(
            {"key": upload.key, "uploadId": upload_id, "partSize": storage.part_size, "partCount": count}
        )

    def status(_request: Request, body: dict) -> Response:
        upload = storage.multiparts.get(body["uploadId"])
        if upload is None:
            return Response.message(404, "no such upload")
        return Response.of_json({"parts": sorted(upload.parts)})

    def sign(_request: Request, body: dict) -> Response:
        upload = storage.multiparts.get(body["uploadId"])
        if upload is None:
            return Response.message(404, "no such upload")
        urls = [
            {
                "partNumber": n,
                "url": storage.presigned(f"/presigned/part/{body['uploadId']}/{n}", upload.signature),
            }
            for n in body["partNumbers"]
        ]
        return Response.of_json({"urls": urls})

    def complete(_request: Request, body: dict) -> Response:
        upload = storage.multiparts.get(body["uploadId"])
        if upload is None:
            return Response.message(404, "no such upload")
        data = b"".join(upload.parts[n] for n in sorted(upload.parts))
        storage.files[upload.key] = StoredFile(body["name"], body["folderId"], upload.mime_type, data)
        return Response.of_json({"key": upload.key})

    def put(request: Request) -> Response:
        # /presigned/single/<id> or /presigned/part/<uploadId>/<n>
        parts = request.path.split("/")[2:]
        signature = request.query.get("X-Signature", [""])[0]
        with storage.lock:
            if parts[0] == "single" and len(parts) == 2:
                upload = storage.singles.get(parts[1])
                if upload is None or upload.signature != signature:
                    return Response.message(403, "bad signature")
                upload.data = request.body
            elif parts[0] == "part" and len(parts) == 3:
                upload = storage.multiparts.get(parts[1])
                if upload is None or upload.signature != signature:
                    return Response.message(403, "bad signature")
                upload.parts[int(parts[2])] = request.body
            else:
                return Response.message(404, "not found")
        return Response(200, b"", [("ETag", '"' + secrets.token_hex(8) + '"')])

    def ping(request: Request) -> Response:
        with storage.lock:
            storage.pings.append(request.json())
        return Response(204)

    api("/upload-url", upload_url)
    api("/confirm", confirm)
    api("/multipart/create", create)
    api("/multipart/status", status)
    api("/multipart/sign", sign)
    api("/multipart/complete", complete)
    routes.add("PUT", "/presigned/*", put)
    routes.add("POST", "/api/public/telemetry/ping", ping)
