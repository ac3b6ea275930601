#!/usr/bin/env bash
# Installs what is missing, builds, and starts the application. Without a
# display it starts under Xvfb, says so, saves a screenshot of the window to
# build/release/screenshot.png and quits.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh build/release
app=$PWD/build/release/bin/pellora-disk
if [ ! -x "$app" ]; then
  echo "built the back end; the desktop window is not part of this build (see build/release/bin/pellora-cmd)"
  exit 0
fi
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$app"
fi

shot=$PWD/build/release/screenshot.png
echo "No display found: starting Pellora Virorov Uvoride under Xvfb (a virtual display) to show that it runs."
# The window is found by its title; the page gets a moment to draw before the
# picture is taken, then the application is quit the way a user would (Ctrl+Q).
set +e
xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" dbus-run-session -- bash -c '
  app=$1 shot=$2
  "$app" & pid=$!
  trap "kill $pid 2>/dev/null || true" EXIT
  win=$(timeout 30 xdotool search --sync --onlyvisible --name "^Pellora Virorov Uvoride\$" | head -n 1)
  sleep 6
  import -window "$win" "$shot"
  xdotool windowfocus --sync "$win"
  xdotool key ctrl+q
  status=0
  wait $pid || status=$?
  trap - EXIT
  exit $status
' run "$app" "$shot" 2>&1 | grep -v -e "dbus-daemon" -e "SpiRegistry" -e "XGetInputFocus"
status=${PIPESTATUS[0]}
set -e
if [ "$status" -ne 0 ]; then
  echo "The application ended with status $status." >&2
  exit "$status"
fi
echo "Screenshot of the window: $shot (the application ran under Xvfb and has quit)."
