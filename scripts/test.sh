#!/usr/bin/env bash
# Runs every test: the back end (plain, then under AddressSanitizer with
# UndefinedBehaviorSanitizer, then the concurrency tests under ThreadSanitizer),
# the fuzz targets (their kept inputs, then a short run of each), the web
# interface's unit tests, and the end-to-end tests of the real window (the
# self-update ones against a build of their own).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

jobs=$(nproc)

echo "== back end (HOME an empty folder that must stay so, no connection beyond loopback)"
bash scripts/build.sh build/release
bash scripts/ctest_confined.sh build/release --output-on-failure --parallel "$jobs" -LE e2e

echo "== back end under AddressSanitizer + UndefinedBehaviorSanitizer"
bash scripts/build.sh build/asan -DPELLORA_SANITIZE=address,undefined -DPELLORA_BUILD_SHELL=OFF -DPELLORA_BUILD_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  bash scripts/ctest_confined.sh --untraced build/asan --output-on-failure --parallel "$jobs" -LE e2e

echo "== concurrency tests under ThreadSanitizer"
bash scripts/build.sh build/tsan -DPELLORA_SANITIZE=thread -DPELLORA_BUILD_SHELL=OFF -DPELLORA_BUILD_BENCH=OFF
TSAN_OPTIONS=halt_on_error=1 \
  bash scripts/ctest_confined.sh --untraced build/tsan --output-on-failure --parallel "$jobs" -L concurrency

echo "== fuzz targets: every kept input, then 10 s of each (clang 19, libFuzzer, the same sanitizers)"
bash scripts/fuzz.sh

if [ -f web/package.json ]; then
  echo "== web interface"
  (cd web && npm ci --no-audit --no-fund && npm test)
fi

if [ -f tests/e2e/run.sh ]; then
  echo "== end-to-end (real window under Xvfb)"
  bash tests/e2e/run.sh build/release

  echo "== end-to-end: self-update (its own build: a test key and a loopback feed)"
  bash tests/e2e/update_build.sh build/updater
  bash tests/e2e/run.sh build/updater test_update.py

  echo "== end-to-end against the stand-in vendor server"
  # A build of its own whose vendor addresses name the stand-in server on a
  # loopback port, kept between runs while it stays free.
  vendor_build=build/e2e-vendor
  port=$(python3 tests/e2e/loopback_port.py "$vendor_build/vendor-port")
  cmake -S . -B "$vendor_build" -G Ninja -DPELLORA_BUILD_BENCH=OFF \
    -DPELLORA_API_ORIGIN="http://127.0.0.1:$port" -DPELLORA_WEB_ORIGIN="http://127.0.0.1:$port" >/dev/null
  cmake --build "$vendor_build" --parallel "$jobs" --target pellora-disk
  PELLORA_VENDOR_PORT=$port bash tests/e2e/run.sh "$vendor_build" 'test_account*.py'
fi
