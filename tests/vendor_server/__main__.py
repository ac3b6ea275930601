"""Runs the stand-in server as a process for tests in other languages:

    PYTHONPATH=tests python3 -m vendor_server [--tls]

prints one line, "PORT" or with --tls "PORT CERT_PATH", then serves until its
standard input closes (so it never outlives the test that started it) or it is
terminated. The test drives it through the control routes (control.py)."""

import argparse
import signal
import sys

from .server import VendorServer


def main() -> int:
    parser = argparse.ArgumentParser(prog="vendor_server")
    parser.add_argument("--tls", action="store_true", help="serve HTTPS with a fresh self-signed certificate")
    args = parser.parse_args()
    server = VendorServer(use_tls=args.tls).start()

    def stop(*_):
        raise SystemExit(0)

    signal.signal(signal.SIGTERM, stop)
    try:
        print(server.port if server.cert_path is None else f"{server.port} {server.cert_path}", flush=True)
        while sys.stdin.buffer.read(4096):
            pass
    finally:
        server.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
