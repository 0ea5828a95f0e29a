#!/usr/bin/env bash
# Builds the database fuzzer with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, seeds it with files of our own writer and the
# files that Access wrote which the tests keep (tests/fixtures/realdata), and
# fuzzes for a bounded time. Any crash, sanitizer report, hang or runaway
# memory fails the run. FUZZ_SECONDS (default 60) and FUZZ_JOBS (default 1)
# tune it; crash inputs and the jobs' logs land in build-fuzz/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}
jobs=${FUZZ_JOBS:-1}
build=build-fuzz
# _GLIBCXX_ASSERTIONS checks every span index, which ASan cannot see
# inside one page buffer.
sanitize="-fsanitize=address,undefined -fno-sanitize-recover=all -fsanitize=fuzzer-no-link -D_GLIBCXX_ASSERTIONS"

CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVORLANK_FUZZ=ON -DVORLANK_WITH_GUI=OFF -DVORLANK_TESTS=OFF \
  -DCMAKE_CXX_FLAGS="$sanitize" >/dev/null
cmake --build "$build" -j"$(nproc)" --target fuzz_open fuzz_seeds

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
status=0
fuzz/fuzz_open "${args[@]}" corpus seeds || status=$?
if ((jobs > 1)) && ls crash-* leak-* timeout-* oom-* >/dev/null 2>&1; then
  status=1
fi
if ((status != 0)); then
  echo "fuzz: FAILED (inputs that fail are in $build/)" >&2
  exit 1
fi
echo "fuzz: no crash"
