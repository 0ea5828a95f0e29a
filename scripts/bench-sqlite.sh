#!/usr/bin/env bash
# Builds and runs the SQLite benchmark (bench/jet): jetdb sqlite beside
# sqlite3's own .import of jetdb's CSV and beside the mdbtools pipeline, on a
# 1,000,000-row T_MSG. Arguments are passed on: [--rows N] [--repeat R]
# [--dir D] [--keep].
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/bench-common.sh
bench_need sqlite3 mdb-export mdb-schema
bench_build jetdb bench_jet_sqlite
"$bench_dir/bench/jet/bench_jet_sqlite" "$@"
