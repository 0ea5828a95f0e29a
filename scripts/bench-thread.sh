#!/usr/bin/env bash
# Builds and runs the threaded-open stall benchmark (bench/thread).
# Arguments are passed on: [rows] [runs], defaults 1000000 and 1.
set -euo pipefail
cd "$(dirname "$0")/.."
# A Release build of its own, so that build/ keeps its settings.
build=${BENCH_BUILD_DIR:-build-bench}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVORLANK_BENCH=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target bench_thread_open
QT_QPA_PLATFORM=offscreen "$build/bench/thread/bench_thread_open" "$@"
