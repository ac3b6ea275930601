#!/usr/bin/env bash
# The build the update test drives (tests/e2e/test_update.py): a folder of its
# own whose program trusts a test minisign key and reads its update feed from
# a loopback port, both compiled in as in a vendor build, and asks for
# administrator rights through the test's stand-in for pkexec.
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
# test listens on it (loopback_port.py keeps it while nothing holds it).
port=$(python3 tests/e2e/loopback_port.py "$conf/port")

cmake -S . -B "$dir" -G Ninja -DPELLORA_BUILD_BENCH=OFF \
  -DPELLORA_DOWNLOAD_ORIGIN="http://127.0.0.1:$port" \
  -DPELLORA_UPDATE_PUBKEY="$(base64 -w0 "$conf/key.pub")" \
  -DPELLORA_PRIVILEGE_LAUNCHER="$PWD/tests/e2e/pkexec-standin" >/dev/null
cmake --build "$dir" --parallel "$(nproc)" --target pellora-disk
