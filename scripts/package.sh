#!/usr/bin/env bash
# Builds a release in build-package/ and packs it as one Debian package in
# OUTDIR (default dist/), which takes only what is installed: the programs
# and their desktop files, no test, benchmark or fuzzer. The programs are
# compiled and linked with the hardening flags that dpkg-buildflags gives
# every Debian package. The build's output goes to build-package/package.log;
# the last line printed is the package's path.
#   scripts/package.sh [OUTDIR]
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/logged.sh
repo=$(pwd)
out=${1:-dist}
mkdir -p "$out"
out=$(cd "$out" && pwd)
build=$repo/build-package
log=$build/package.log

scripts/setup.sh --packages-only

# All of Debian's hardening: _FORTIFY_SOURCE, the stack protector,
# -z relro and -z now; GCC makes position-independent executables itself.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)

echo "package: building a release in build-package/ (log: build-package/package.log)"
build_package() {
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVORLANK_TESTS=OFF -DVORLANK_FUZZ=OFF \
    -DCMAKE_INSTALL_PREFIX=/usr "-DCMAKE_CXX_FLAGS=$cxxflags" "-DCMAKE_EXE_LINKER_FLAGS=$ldflags" &&
    cmake --build "$build" -j"$(nproc)" &&
    rm -rf "$build/cpack" &&
    (cd "$build" && cpack -G DEB -B "$build/cpack")
}
logged "$log" build_package

debs=("$build"/cpack/*.deb)
if ((${#debs[@]} != 1)) || [ ! -f "${debs[0]}" ]; then
  echo "package: expected one .deb in $build/cpack" >&2
  exit 1
fi
if dpkg-deb -c "${debs[0]}" | grep -E '/(test|bench|fuzz)[^/]*$'; then
  echo "package: the files above belong to the tests, not the package" >&2
  exit 1
fi
cp "${debs[0]}" "$out/"
echo "$out/$(basename "${debs[0]}")"
