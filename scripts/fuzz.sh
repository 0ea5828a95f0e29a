#!/usr/bin/env bash
# Builds the database fuzzer with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, seeds it with files of our own writer and the
# files that Access wrote which the tests keep (tests/fixtures/realdata), and
# fuzzes for a bounded time. Any crash, sanitizer report, hang or runaway
# memory fails the run. FUZZ_SECONDS (default 60) and FUZZ_JOBS (default 1)
# tune it; crash inputs and the logs (build.log, fuzz.log, and fuzz-N.log for
# each job) land in build-fuzz/. It prints the result and, on a failure, the
# end of the log that tells why.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/logged.sh
seconds=${FUZZ_SECONDS:-60}
jobs=${FUZZ_JOBS:-1}
build=build-fuzz
# _GLIBCXX_ASSERTIONS checks every span index, which ASan cannot see
# inside one page buffer.
sanitize="-fsanitize=address,undefined -fno-sanitize-recover=all -fsanitize=fuzzer-no-link -D_GLIBCXX_ASSERTIONS"

echo "fuzz: building with clang and the sanitizers in $build/ (log: $build/build.log)"
build_fuzzer() {
  CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVORLANK_FUZZ=ON -DVORLANK_WITH_GUI=OFF -DVORLANK_TESTS=OFF \
    -DCMAKE_CXX_FLAGS="$sanitize" &&
    cmake --build "$build" -j"$(nproc)" --target fuzz_open fuzz_seeds
}
logged "$build/build.log" build_fuzzer

cd "$build"
rm -rf seeds
mkdir -p seeds corpus
fuzz/fuzz_seeds seeds
# And the files that Access wrote which the tests keep, whichever are there.
shopt -s nullglob
for f in ../tests/fixtures/realdata/*.mdb ../tests/fixtures/realdata/*.accdb; do
  cp "$f" seeds/
done
shopt -u nullglob

# libFuzzer cuts a seed longer than -max_len, and a database cut short is
# only ever "truncated": the limit takes the largest seed whole.
max_len=262144
for f in seeds/*; do
  size=$(stat -c %s "$f")
  ((size > max_len)) && max_len=$size
done

echo "fuzz: ${seconds}s over $(ls seeds | wc -l) seeds (up to $max_len bytes)"
args=(-max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -max_len="$max_len"
      -print_final_stats=1)
if ((jobs > 1)); then
  args+=(-jobs="$jobs" -workers="$jobs")
fi
rm -f fuzz.log fuzz-*.log
status=0
fuzz/fuzz_open "${args[@]}" corpus seeds >fuzz.log 2>&1 || status=$?
if ((jobs > 1)) && ls crash-* leak-* timeout-* oom-* >/dev/null 2>&1; then
  status=1
fi
# libFuzzer's last status line of each run: executions, coverage, corpus.
for log in fuzz.log fuzz-*.log; do
  [ -f "$log" ] || continue
  last=$(grep -E '^#[0-9]+' "$log" | tail -n 1 || true)
  [ -z "$last" ] || echo "fuzz: $build/$log: $last"
done
if ((status != 0)); then
  # The logs that tell of a failure, or the run's own when none does.
  shown=0
  for log in fuzz.log fuzz-*.log; do
    if [ -f "$log" ] && grep -qE '==[0-9]+==ERROR|SUMMARY:|runtime error:|deadly signal|-timeout|out-of-memory' "$log"; then
      echo "--- the end of $build/$log:" >&2
      tail -n 60 "$log" >&2
      shown=1
    fi
  done
  if ((shown == 0)); then
    echo "--- the end of $build/fuzz.log:" >&2
    tail -n 60 fuzz.log >&2
  fi
  echo "fuzz: FAILED (inputs that fail are in $build/, the logs are $build/fuzz*.log)" >&2
  exit 1
fi
echo "fuzz: no crash in ${seconds}s"
