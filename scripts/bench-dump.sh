#!/usr/bin/env bash
# Builds and runs the PostgreSQL dump benchmark (bench/jet): jetdb dump piped
# into psql beside psql's own \copy of jetdb's CSV, on a 1,000,000-row T_MSG,
# into a server the benchmark starts. Arguments are passed on: [--rows N]
# [--repeat R] [--dir D] [--keep].
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/bench-common.sh
bench_need setpriv
ls /usr/lib/postgresql/*/bin/initdb >/dev/null 2>&1 || {
  echo "bench-dump: the PostgreSQL server is missing; scripts/setup.sh installs it" >&2
  exit 1
}
bench_build jetdb bench_jet_dump
"$bench_dir/bench/jet/bench_jet_dump" "$@"
