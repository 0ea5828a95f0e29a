#!/usr/bin/env bash
# Builds and runs the threaded-open stall benchmark (bench/thread).
# Arguments are passed on: [rows] [runs], defaults 1000000 and 1.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BENCH_BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target bench_thread_open
QT_QPA_PLATFORM=offscreen "$build/bench/thread/bench_thread_open" "$@"
