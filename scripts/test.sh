#!/usr/bin/env bash
# Sets up and builds, then runs every test: the CTest suite, the fuzzer for a
# bounded time and the thread tests under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build --output-on-failure -j"$(nproc)"
for extra in scripts/fuzz.sh scripts/tsan.sh; do
  if [ ! -x "$extra" ]; then
    echo "test: $extra is missing or not executable" >&2
    exit 1
  fi
  "$extra"
done
