# Sourced by the benchmark scripts (scripts/bench-*.sh) after they cd to the
# top of the tree: the one way they check their peers and build.

# bench_need TOOL...: stops, naming the first TOOL that is not installed.
bench_need() {
  local tool
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null; then
      echo "$(basename "$0" .sh): $tool is missing; scripts/setup.sh installs it" >&2
      exit 1
    fi
  done
}

# bench_build TARGET...: builds the TARGETs in a Release build of its own,
# so that build/ keeps its settings: BENCH_BUILD_DIR (build-bench unless
# set), with the benchmarks on. BENCH_JOBS compilers at once, by default one
# per processor. Sets bench_dir to the build's folder.
bench_build() {
  bench_dir=${BENCH_BUILD_DIR:-build-bench}
  cmake -S . -B "$bench_dir" -DCMAKE_BUILD_TYPE=Release -DVORLANK_BENCH=ON >/dev/null
  cmake --build "$bench_dir" -j"${BENCH_JOBS:-$(nproc)}" --target "$@"
}
