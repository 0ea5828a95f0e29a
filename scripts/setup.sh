#!/usr/bin/env bash
# Installs what the build and the tests need from Debian (only what is
# missing), then configures and builds into build/: everything (the
# programs, the C library libjetdb and the Python module in build/python),
# or only the targets named as arguments; with --packages-only, installs and
# stops.
# The package manager's and the build's output go to build/setup-apt.log and
# build/build.log, which a failure names and shows the end of.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/logged.sh

packages=(
  cmake g++ make                 # the build
  zlib1g-dev                     # the engine inflates attachments with zlib
  qt6-base-dev libgl-dev         # Qt 6 Widgets and QtTest
  qt6-tools-dev qt6-l10n-tools   # Qt Linguist's CMake support, lupdate and lrelease
  qt6-translations-l10n          # Qt's own texts in the user's language
  pkg-config libxcb1-dev         # the X11 window system's close requests
  libssl-dev                     # libcrypto: the engine's RC4, AES and SHA for encoded and encrypted files
  libpugixml-dev                 # the engine reads the XML that describes agile encryption
  fonts-noto-cjk                 # shows the window's Chinese texts
  clang libclang-rt-14-dev       # the fuzzer and the sanitizer builds
  mdbtools                       # the tests' oracle for the database engine
  libsqlite3-dev                 # jetdb sqlite writes with SQLite's own library
  sqlite3                        # its benchmark's peer (.import) and what the tests show of a file
  postgresql                     # the tests that load jetdb schema and dump into a PostgreSQL server
  mariadb-server mariadb-client  # the test that loads jetdb dump --dialect mysql into a MariaDB server
  xvfb                           # an X server for the tests that need a real one
  openbox xdotool x11-apps       # to look at the window for real on that server: a window manager, pointer and xwd
  # installed like a desktop application: the icon's sizes, the Debian
  # package and the validators of what is installed
  librsvg2-bin dpkg-dev
  desktop-file-utils appstream man-db mandoc
  lintian                        # Debian's checker of the package
  # the engine for other programs: the Python module jetdb (pybind11, for
  # Debian's python3) and the tests of it and of the C library's example
  python3-dev pybind11-dev python3-numpy
  python3-pandas                 # to_pandas() and the benchmark's read_csv
  python3-pytest                 # the module's tests
  gcc                            # cc, which builds the C example
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  echo "setup: installing ${missing[*]} (log: build/setup-apt.log)"
  install_packages() {
    "${sudo[@]}" apt-get update -q &&
      "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
  }
  logged build/setup-apt.log install_packages
fi

[ "${1:-}" != --packages-only ] || exit 0
targets=()
for t in "$@"; do targets+=(--target "$t"); done
echo "setup: building ${*:-everything} in build/ (log: build/build.log)"
build() {
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo &&
    cmake --build build -j"$(nproc)" "${targets[@]}"
}
logged build/build.log build
