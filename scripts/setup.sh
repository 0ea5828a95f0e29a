#!/usr/bin/env bash
# Installs what the build and the tests need from Debian (only what is
# missing), then configures and builds into build/: everything, or only the
# targets named as arguments; with --packages-only, installs and stops.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  cmake g++ make                 # the build
  qt6-base-dev libgl-dev         # Qt 6 Widgets and QtTest
  qt6-tools-dev qt6-l10n-tools   # Qt Linguist's CMake support, lupdate and lrelease
  qt6-translations-l10n          # Qt's own texts in the user's language
  pkg-config libxcb1-dev         # the X11 window system's close requests
  fonts-noto-cjk                 # shows the window's Chinese texts
  clang libclang-rt-14-dev       # the fuzzer and the sanitizer builds
  mdbtools                       # the tests' oracle for the database engine
  xvfb                           # an X server for the tests that need a real one
  # installed like a desktop application: the icon's sizes, the Debian
  # package and the validators of what is installed
  librsvg2-bin dpkg-dev
  desktop-file-utils appstream man-db mandoc
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  echo "setup: installing ${missing[*]}"
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
fi

[ "${1:-}" != --packages-only ] || exit 0
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build build -j"$(nproc)" "${targets[@]}"
