#!/usr/bin/env bash
# End-to-end tests of the real window: WebKitWebDriver drives
# `pellora-disk --automation` under Xvfb inside a private D-Bus session.
#   tests/e2e/run.sh BUILD_DIR [TEST_FILE_PATTERN]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: tests/e2e/run.sh BUILD_DIR [PATTERN]}" && pwd)
pattern=${2:-test_*.py}
app=$build/bin/pellora-disk
if [ ! -x "$app" ]; then
  echo "e2e: $app is missing (build with -DPELLORA_BUILD_SHELL=ON)" >&2
  exit 1
fi

# A private home: the web view's storage and caches, the Trash of tests.
work=$(mktemp -d /var/tmp/pellora-e2e.XXXXXX)
cleanup() { rm -rf "$work"; }
trap cleanup EXIT
mkdir -p "$work/home/.cache" "$work/home/.local/share" "$work/home/.config"
export HOME=$work/home XDG_CACHE_HOME=$work/home/.cache XDG_DATA_HOME=$work/home/.local/share
export XDG_CONFIG_HOME=$work/home/.config XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
export PELLORA_APP=$app PELLORA_E2E_WORK=$work
# Links meant for the user's browser are recorded, one per line, instead of
# starting one.
mkdir -p "$work/bin"
cat >"$work/bin/xdg-open" <<'OPENER'
#!/bin/sh
printf '%s\n' "$*" >>"$PELLORA_E2E_WORK/opened-urls"
OPENER
chmod +x "$work/bin/xdg-open"
export PATH=$work/bin:$PATH
# Quiet GTK's accessibility bus under the virtual display.
export NO_AT_BRIDGE=1

# The desktop's credential store: gnome-keyring's secrets on the session bus,
# its login keyring unlocked with a test password (kept in the private home).
# It ends with the session bus.
export PELLORA_E2E_KEYRING_PASSWORD=pellora-e2e
start_keyring='printf %s "$PELLORA_E2E_KEYRING_PASSWORD" | gnome-keyring-daemon --unlock --components=secrets >/dev/null'

# Bounded as a whole (a benchmark may ask for longer); everything started
# below lives inside dbus-run-session and the virtual display, which end with it.
status=0
timeout --kill-after=10 "${PELLORA_E2E_TIMEOUT:-240}" \
  xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" \
  dbus-run-session -- sh -c "$start_keyring && exec python3 \"\$0\" \"\$1\"" "$here/run_tests.py" "$pattern" || status=$?

# A sanitizer build reports memory and undefined-behaviour faults of the
# application on its standard error: any such report fails the run.
if grep -q -E "ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:|WARNING: ThreadSanitizer" \
    "$work/app-output.log" 2>/dev/null; then
  echo "e2e: the application reported sanitizer errors:" >&2
  grep -E -A30 "ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:|WARNING: ThreadSanitizer" "$work/app-output.log" | head -200 >&2
  status=1
fi
exit "$status"
