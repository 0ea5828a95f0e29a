#!/usr/bin/env bash
# Builds and runs the SQLite benchmark (bench/jet): jetdb sqlite beside
# sqlite3's own .import of jetdb's CSV and beside the mdbtools pipeline, on a
# 1,000,000-row T_MSG. Arguments are passed on: [--rows N] [--repeat R]
# [--dir D] [--keep].
set -euo pipefail
cd "$(dirname "$0")/.."
for tool in sqlite3 mdb-export mdb-schema; do
  if ! command -v "$tool" >/dev/null; then
    echo "bench-sqlite: $tool is missing; scripts/setup.sh installs it" >&2
    exit 1
  fi
done
# A Release build of its own, so that build/ keeps its settings.
build=${BENCH_BUILD_DIR:-build-bench}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j8 --target jetdb bench_jet_sqlite
"$build/bench/jet/bench_jet_sqlite" "$@"
