"""The stand-in vendor server for the end-to-end build whose vendor addresses name it: scripts/test.sh
builds it in its own folder and passes the port as PELLORA_VENDOR_PORT. One server serves the whole
run, on that port; tests reset it and set up their accounts."""
import atexit
import os
import sys

sys.path.insert(0, os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..")))  # tests/

from vendor_server import VendorServer  # noqa: E402

PORT = os.environ.get("PELLORA_VENDOR_PORT", "")

_server = None


def vendor_server():
    """The running stand-in server; raises unittest.SkipTest when this run's build does not name one."""
    global _server
    if not PORT:
        import unittest

        raise unittest.SkipTest("the build does not name the stand-in vendor server (PELLORA_VENDOR_PORT is unset)")
    if _server is None:
        try:
            _server = VendorServer(port=int(PORT)).start()
        except OSError as e:
            raise RuntimeError(
                f"the stand-in vendor server cannot listen on 127.0.0.1:{PORT}, the port this build names ({e}); "
                "another program took it: run scripts/test.sh again, which then picks another port"
            ) from e
        atexit.register(_server.close)
    return _server
