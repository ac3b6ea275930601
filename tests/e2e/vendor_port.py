"""Prints the loopback port that the end-to-end build names as the address of the vendor's servers:
the port kept in FILE while it is free, else a new free one, which is written to FILE.

    python3 tests/e2e/vendor_port.py FILE

The port is baked into that build (a new port means a new web build), so it is kept between runs. It
is taken below the system's range for outgoing connections, where no client connection of another
program lands on it between runs; the stand-in server fails with a clear message if it is taken
anyway."""
import os
import random
import socket
import sys


def is_free(port):
    with socket.socket() as s:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            s.bind(("127.0.0.1", port))
            return True
        except OSError:
            return False


def client_range_start():
    try:
        with open("/proc/sys/net/ipv4/ip_local_port_range") as f:
            return int(f.read().split()[0])
    except (OSError, ValueError, IndexError):
        return 32768


def main(path):
    try:
        with open(path) as f:
            kept = int(f.read().strip())
        if is_free(kept):
            print(kept)
            return 0
    except (OSError, ValueError):
        pass
    low, high = 10000, max(10001, client_range_start())
    for _ in range(200):
        port = random.randrange(low, high)
        if is_free(port):
            os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
            with open(path, "w") as f:
                f.write(f"{port}\n")
            print(port)
            return 0
    print("no free loopback port found for the stand-in vendor server", file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
