#!/usr/bin/env bash
# Builds and runs the export benchmark (bench/jet): jetdb export, mdb-export
# and a plain read of the file, side by side on a 1,000,000-row T_MSG; then
# the decoding benchmark: every cell decoded without formatting, on one
# thread and on all, beside the export and the plain read.
# Arguments are passed on to both: [--rows N] [--repeat R] [--dir D] [--keep].
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v mdb-export >/dev/null; then
  echo "bench-export: mdb-export is missing; scripts/setup.sh installs it" >&2
  exit 1
fi
# A Release build of its own, so that build/ keeps its settings.
build=${BENCH_BUILD_DIR:-build-bench}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVORLANK_BENCH=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target jetdb bench_jet_export bench_jet_decode
"$build/bench/jet/bench_jet_export" "$@"
"$build/bench/jet/bench_jet_decode" "$@"
