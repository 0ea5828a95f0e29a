#!/usr/bin/env bash
# Builds and runs the Python module's benchmark (bench/python): to_pandas()
# of a 1,000,000-row T_MSG beside pandas.read_csv of jetdb's CSV of it, with
# the ratio and peak memory, on Debian's python3. Arguments are passed on:
# [--rows N] [--repeat R] [--dir D] [--keep].
set -euo pipefail
cd "$(dirname "$0")/.."
python=/usr/bin/python3
if ! "$python" -c 'import pandas' 2>/dev/null; then
  echo "bench-python: python3-pandas is missing; scripts/setup.sh installs it" >&2
  exit 1
fi
# A Release build of its own, so that build/ keeps its settings.
build=${BENCH_BUILD_DIR:-build-bench}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVORLANK_BENCH=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target jetdb jetdb_python
PYTHONPATH=$build/python "$python" bench/python/bench_to_pandas.py --jetdb "$build/tools/jetdb/jetdb" "$@"
