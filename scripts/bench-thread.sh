#!/usr/bin/env bash
# Builds and runs the threaded-open stall benchmark (bench/thread).
# Arguments are passed on: [rows] [runs], defaults 1000000 and 1.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/bench-common.sh
bench_build bench_thread_open
QT_QPA_PLATFORM=offscreen "$bench_dir/bench/thread/bench_thread_open" "$@"
