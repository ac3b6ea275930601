#!/usr/bin/env bash
# Installs every system package the build, the tests and the benchmarks need.
# Idempotent: does nothing when all of them are already installed.
set -euo pipefail

packages=(
  # toolchain
  g++ cmake ninja-build pkg-config git ca-certificates time python3
  # back end
  nlohmann-json3-dev libfmt-dev libtbb-dev libicu-dev librust-blake3-dev
  libcurl4-openssl-dev libcpp-httplib-dev libbrotli-dev brotli libsodium-dev
  libsecret-1-dev uuid-dev libglib2.0-dev libpng-dev
  # desktop shell, and a colour emoji font for the signs the page draws (🔍, 📁, 📄)
  libgtk-3-dev libwebkit2gtk-4.1-dev fonts-noto-color-emoji
  # the desktop's URL handler the opener starts
  xdg-utils
  # tests: Google Test, a virtual display, a session bus, the keyring, the window driver
  libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth dbus dbus-x11 gnome-keyring
  webkit2gtk-driver imagemagick xdotool minisign b3sum util-linux
  # what the back-end tests connect to, watched while they run
  strace
  # a stand-in Secret Service whose unlock prompt nobody answers (GLib's Python bindings)
  python3-gi
  # the desktop entry check of the install test
  desktop-file-utils
  # the stand-in vendor server's throw-away TLS certificate
  openssl
  # fuzz targets: clang 19 (clang 14 cannot compile std::expected from libstdc++ 12),
  # its libFuzzer and sanitizer runtimes, and llvm-symbolizer for readable stacks
  clang-19 libclang-rt-19-dev llvm
  # benchmarks: the tools a user would otherwise pick
  hyperfine gdu ncdu jdupes rmlint fdupes
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# The web interface needs Node.js 18 or later; Debian 12's own nodejs is enough.
command -v node >/dev/null && command -v npm >/dev/null || missing+=(nodejs npm)

if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y --no-install-recommends "${missing[@]}"
fi
