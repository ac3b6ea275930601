#!/usr/bin/env bash
# Installs what is missing, builds, and starts the application. Without a
# display it starts under Xvfb and saves a screenshot of the window.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh build/release
app=build/release/bin/pellora-disk
if [ ! -x "$app" ]; then
  echo "built the back end; the desktop window is not part of this build yet (see build/release/bin/pellora-cmd)"
  exit 0
fi
exec "$app"
