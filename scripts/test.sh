#!/usr/bin/env bash
# Sets up and builds, then runs every test: the CTest suite (with lintian on
# the Debian package, built first by scripts/package.sh into build-package/),
# the fuzzer for a bounded time and the thread tests under ThreadSanitizer.
# Each step prints its result; the detail is in the log files it names.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/logged.sh
scripts/setup.sh
scripts/package.sh build-package/dist | tee build/package.out
VORLANK_DEB=$(tail -n 1 build/package.out)
export VORLANK_DEB
export QT_QPA_PLATFORM=offscreen
echo "test: the CTest suite (log: build/ctest.log)"
if ! ctest --test-dir build --output-on-failure -j"$(nproc)" 2>&1 | tee build/ctest.log | ctest_quiet; then
  echo "test: the CTest suite failed; all its output is in build/ctest.log" >&2
  exit 1
fi
for extra in scripts/fuzz.sh scripts/tsan.sh; do
  if [ ! -x "$extra" ]; then
    echo "test: $extra is missing or not executable" >&2
    exit 1
  fi
  "$extra"
done
