"""Prints a loopback port for a test build that compiles the address of a stand-in server into the
program: the port kept in FILE while nothing holds it, else a new free one, which is written to FILE.

    python3 tests/e2e/loopback_port.py FILE

The port is baked into that build (a new port means a new build), so it is kept between runs, while
other test runs on this machine pick ports of their own. A new one is taken below the kernel's range
for automatic ports, which no port-0 server or outgoing connection is ever given; the test that
listens on it fails with a clear message if another program holds it anyway."""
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


def automatic_range_start():
    try:
        with open("/proc/sys/net/ipv4/ip_local_port_range") as f:
            return int(f.read().split()[0])
    except (OSError, ValueError, IndexError):
        return 32768


def main(path):
    low, high = 20000, max(20001, min(automatic_range_start(), 65536) - 1)
    try:
        with open(path) as f:
            kept = int(f.read().strip())
        if low <= kept <= high and is_free(kept):
            print(kept)
            return 0
    except (OSError, ValueError):
        pass
    for port in random.sample(range(low, high + 1), min(500, high - low + 1)):
        if is_free(port):
            os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
            with open(path, "w") as f:
                f.write(f"{port}\n")
            print(port)
            return 0
    print("no free loopback port below the automatic range", file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
