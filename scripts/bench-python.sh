#!/usr/bin/env bash
# Builds and runs the Python module's benchmark (bench/python): to_pandas()
# of a 1,000,000-row T_MSG beside pandas.read_csv of jetdb's CSV of it, with
# the ratio and peak memory, on Debian's python3. Arguments are passed on:
# [--rows N] [--repeat R] [--dir D] [--keep].
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/bench-common.sh
python=/usr/bin/python3
if ! "$python" -c 'import pandas' 2>/dev/null; then
  echo "bench-python: python3-pandas is missing; scripts/setup.sh installs it" >&2
  exit 1
fi
bench_build jetdb jetdb_python
PYTHONPATH=$bench_dir/python "$python" bench/python/bench_to_pandas.py --jetdb "$bench_dir/tools/jetdb/jetdb" "$@"
