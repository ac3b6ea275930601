"""A stand-in for the vendor's servers on 127.0.0.1, for tests (standard
library only). See server.py for in-process use and __main__.py for running it
as a process."""

from .faults import CUT, DELAY, DROP, RESET, RESPOND, STALL_AFTER_HEAD, TRICKLE, Fault
from .routes import Request, Response, Routes
from .server import VendorServer

__all__ = ["VendorServer", "Fault", "Request", "Response", "Routes", "RESPOND", "DROP", "RESET", "CUT", "STALL_AFTER_HEAD",
           "DELAY", "TRICKLE"]
