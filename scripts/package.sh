#!/usr/bin/env bash
# Builds a release in build-package/ and packs it as one Debian package in
# OUTDIR (default dist/), which takes only what is installed: the programs
# and their desktop files, no test, benchmark or fuzzer. The last line is the
# package's path.
#   scripts/package.sh [OUTDIR]
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
out=${1:-dist}
mkdir -p "$out"
out=$(cd "$out" && pwd)
build=$repo/build-package

scripts/setup.sh --packages-only
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVORLANK_TESTS=OFF -DVORLANK_FUZZ=OFF \
  -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build "$build" -j"$(nproc)"
rm -rf "$build/cpack"
(cd "$build" && cpack -G DEB -B "$build/cpack" >/dev/null)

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
