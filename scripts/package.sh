#!/usr/bin/env bash
# Builds a release in build-package/ and packs it as Debian packages in
# OUTDIR (default dist/), which take only what is installed, no test,
# benchmark or fuzzer: vorlank (the programs and their desktop files),
# libjetdb1 (the C library), libjetdb-dev (its header, pkg-config file and
# example) and python3-jetdb (the Python module). Everything is compiled and
# linked with the hardening flags that dpkg-buildflags gives every Debian
# package. The build's output goes to build-package/package.log; the lines
# printed last are the packages' paths, vorlank's the very last.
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
    -DCMAKE_INSTALL_PREFIX=/usr "-DCMAKE_CXX_FLAGS=$cxxflags" "-DCMAKE_EXE_LINKER_FLAGS=$ldflags" \
    "-DCMAKE_SHARED_LINKER_FLAGS=$ldflags" "-DCMAKE_MODULE_LINKER_FLAGS=$ldflags" &&
    cmake --build "$build" -j"$(nproc)" &&
    rm -rf "$build/cpack" &&
    (cd "$build" && cpack -G DEB -B "$build/cpack")
}
logged "$log" build_package

debs=("$build"/cpack/*.deb)
if [ ! -f "${debs[0]}" ] || ! ls "$build"/cpack/vorlank_*.deb >/dev/null 2>&1; then
  echo "package: expected the packages in $build/cpack" >&2
  exit 1
fi
for deb in "${debs[@]}"; do
  if dpkg-deb -c "$deb" | grep -E '/(test|bench|fuzz)[^/]*$'; then
    echo "package: the files above, in $(basename "$deb"), belong to the tests, not the package" >&2
    exit 1
  fi
done
cp "${debs[@]}" "$out/"
# vorlank's last, for those that take the last line.
for deb in "${debs[@]}"; do
  case $(basename "$deb") in vorlank_*) ;; *) echo "$out/$(basename "$deb")" ;; esac
done
for deb in "$build"/cpack/vorlank_*.deb; do echo "$out/$(basename "$deb")"; done
