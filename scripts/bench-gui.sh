#!/usr/bin/env bash
# Builds and runs the window's benchmarks (bench/gui): click-to-grid on a
# large T_MSG beside `jetdb export`, with the snapshot's memory beside the
# file's size; then start-up to the first paint beside an empty Qt window.
#   scripts/bench-gui.sh [rows] [runs] [start-up runs]   (1000000, 5, 15)
# Headless by default; set QT_QPA_PLATFORM=xcb with a display to measure on
# a real screen.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/bench-common.sh
bench_build bench_gui_click bench_gui_startup
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
"$bench_dir/bench/gui/bench_gui_click" "${1:-1000000}" "${2:-5}"
"$bench_dir/bench/gui/bench_gui_startup" "${3:-15}"
