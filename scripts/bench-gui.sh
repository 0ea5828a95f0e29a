#!/usr/bin/env bash
# Builds and runs the window's benchmarks (bench/gui): click-to-grid on a
# large T_MSG beside `jetdb export`, with the snapshot's memory beside the
# file's size; then start-up to the first paint beside an empty Qt window.
#   scripts/bench-gui.sh [rows] [runs] [start-up runs]   (1000000, 5, 15)
# Headless by default; set QT_QPA_PLATFORM=xcb with a display to measure on
# a real screen.
set -euo pipefail
cd "$(dirname "$0")/.."
# A Release build of its own, so that build/ keeps its settings.
build=${BENCH_BUILD_DIR:-build-bench}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVORLANK_BENCH=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target bench_gui_click bench_gui_startup
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
"$build/bench/gui/bench_gui_click" "${1:-1000000}" "${2:-5}"
"$build/bench/gui/bench_gui_startup" "${3:-15}"
