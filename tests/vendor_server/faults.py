"""Faults a test injects: what the server does instead of answering normally."""

from __future__ import annotations

import threading
from dataclasses import dataclass
from typing import Optional

# What a fault does to the request it matches.
RESPOND = "respond"  # answer with the fault's status, headers and body
# Close without answering, or with a TCP reset. A client whose kept-alive
# connection closes before any answer byte may resend the request on a fresh
# one by itself (libcurl does), so these may go unnoticed: use CUT to fail a
# request for certain.
DROP = "drop"
RESET = "reset"
CUT = "cut"  # send a response head that promises a body, then close
STALL_AFTER_HEAD = "stall_after_head"  # send a response head, then nothing for stall_seconds
# Hold the request unanswered for stall_seconds, or until the fault's release
# event is set, then answer it as usual.
DELAY = "delay"
# Send the fault's status and a head announcing its whole body, then the body
# one byte every trickle_interval seconds: a peer that is slow but never still.
TRICKLE = "trickle"


@dataclass
class Fault:
    path: str  # exact path (no query), or a prefix ending in "*"
    action: str = RESPOND
    method: Optional[str] = None  # None: any method
    status: int = 500
    body: bytes = b""
    headers: tuple[tuple[str, str], ...] = ()
    skip: int = 0  # let this many matching requests through first
    times: int = 1  # then apply to this many (-1: every one)
    stall_seconds: float = 30.0
    trickle_interval: float = 0.5
    release: Optional[threading.Event] = None  # DELAY: set to end the hold early (in-process use)

    def matches(self, method: str, path: str) -> bool:
        if self.method is not None and self.method != method:
            return False
        if self.path.endswith("*"):
            return path.startswith(self.path[:-1])
        return path == self.path

    @staticmethod
    def from_json(value: dict) -> "Fault":
        body = value.get("body", "")
        return Fault(
            path=value["path"],
            action=value.get("action", RESPOND),
            method=value.get("method"),
            status=int(value.get("status", 500)),
            body=body.encode() if isinstance(body, str) else bytes(body),
            headers=tuple((n, v) for n, v in value.get("headers", [])),
            skip=int(value.get("skip", 0)),
            times=int(value.get("times", 1)),
            stall_seconds=float(value.get("stallSeconds", 30.0)),
            trickle_interval=float(value.get("trickleInterval", 0.5)),
        )


class FaultPlan:
    """The faults of one test, consumed as matching requests arrive; plus a
    count of connections to close as soon as they are accepted."""

    def __init__(self) -> None:
        self._lock = threading.Lock()
        self._faults: list[Fault] = []
        self._refuse = 0

    def add(self, *faults: Fault) -> None:
        with self._lock:
            self._faults.extend(faults)

    def refuse_connections(self, count: int) -> None:
        with self._lock:
            self._refuse += count

    def take_refusal(self) -> bool:
        with self._lock:
            if self._refuse > 0:
                self._refuse -= 1
                return True
            return False

    def take(self, method: str, path: str) -> Optional[Fault]:
        """The fault to apply to this request, if any, counting it used."""
        with self._lock:
            for fault in self._faults:
                if not fault.matches(method, path):
                    continue
                if fault.skip > 0:
                    fault.skip -= 1
                    return None
                if fault.times > 0:
                    fault.times -= 1
                    if fault.times == 0:
                        self._faults.remove(fault)
                return fault
            return None

    def clear(self) -> None:
        with self._lock:
            self._faults.clear()
            self._refuse = 0
