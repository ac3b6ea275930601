#!/usr/bin/env bash
# The build the update test drives (tests/e2e/test_update.py): a folder of its
# own whose program trusts a test minisign key and reads its update feed from
# a loopback port, both compiled in as in a vendor build.
#   tests/e2e/update_build.sh [BUILD_DIR]        (default build/updater)
# BUILD_DIR/update-test/ keeps the key pair and the port for the test.
set -euo pipefail
cd "$(dirname "$0")/../.."
dir=${1:-build/updater}
conf=$dir/update-test
mkdir -p "$conf"
if [ ! -s "$conf/key.sec" ] || [ ! -s "$conf/key.pub" ]; then
  minisign -G -W -f -p "$conf/key.pub" -s "$conf/key.sec" </dev/null >/dev/null
fi

# The port is compiled into the program, so it must still be free when the
# test listens on it, while other test runs on this machine pick ports of
# their own: keep the last one while nothing holds it, else take a free one
# below the kernel's range for automatic ports, which no port-0 server or
# outgoing connection is ever given.
port=$(python3 - "$conf/port" <<'PICK'
import random
import socket
import sys

def free(port):
    with socket.socket() as s:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            s.bind(("127.0.0.1", port))
        except OSError:
            return False
        return True

try:
    with open(sys.argv[1]) as f:
        last = int(f.read())
except (OSError, ValueError):
    last = 0
with open("/proc/sys/net/ipv4/ip_local_port_range") as f:
    auto_low = int(f.read().split()[0])
low, high = 20000, max(20001, min(auto_low, 65536) - 1)
if not (low <= last <= high and free(last)):
    candidates = random.sample(range(low, high + 1), min(500, high - low + 1))
    last = next(p for p in candidates if free(p))
print(last)
PICK
)
echo "$port" >"$conf/port"

cmake -S . -B "$dir" -G Ninja -DPELLORA_BUILD_BENCH=OFF \
  -DPELLORA_DOWNLOAD_ORIGIN="http://127.0.0.1:$port" \
  -DPELLORA_UPDATE_PUBKEY="$(base64 -w0 "$conf/key.pub")" >/dev/null
cmake --build "$dir" --parallel "$(nproc)" --target pellora-disk
