#!/usr/bin/env bash
# Builds and runs the export benchmark (bench/jet): jetdb export, mdb-export
# and a plain read of the file, side by side on a 1,000,000-row T_MSG; then
# the decoding benchmark: every cell decoded without formatting, on one
# thread and on all, beside the export and the plain read.
# Arguments are passed on to both: [--rows N] [--repeat R] [--dir D] [--keep].
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/bench-common.sh
bench_need mdb-export
bench_build jetdb bench_jet_export bench_jet_decode
"$bench_dir/bench/jet/bench_jet_export" "$@"
"$bench_dir/bench/jet/bench_jet_decode" "$@"
