#!/usr/bin/env bash
# Builds the tests labelled `thread` (the threads and the data components
# they share) with ThreadSanitizer into build-tsan/ and runs them; any
# report fails the run. The build's and the tests' output go to
# build-tsan/build.log and build-tsan/tsan-ctest.log; it prints the tests'
# summary, and the failures with their output.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/logged.sh
repo=$(pwd)
build=${TSAN_BUILD_DIR:-$repo/build-tsan}
jobs=${TSAN_JOBS:-$(nproc)}

echo "tsan: building the thread tests with ThreadSanitizer in build-tsan/ (log: build-tsan/build.log)"
logged "$build/build.log" cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_COMPILER=g++ \
  "-DCMAKE_CXX_FLAGS=-fsanitize=thread -g -O1" \
  "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread"

mapfile -t tests < <(ctest --test-dir "$build" -N -L '^thread$' | sed -n 's/^ *Test *#[0-9]*: *//p')
if ((${#tests[@]} == 0)); then
  echo "tsan: no thread tests are configured" >&2
  exit 1
fi
targets=()
for t in "${tests[@]}"; do targets+=(--target "$t"); done
logged "$build/build.log" cmake --build "$build" -j"$jobs" "${targets[@]}"

export QT_QPA_PLATFORM=offscreen
# Qt is not built with the sanitizer: accesses made inside Qt's own code
# (allocation and freeing on its internal threads) are ordered by locks the
# sanitizer cannot see, so only instrumented code's accesses are checked.
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 exitcode=66 ignore_noninstrumented_modules=1 suppressions=$repo/tests/thread/tsan.supp"
log="$build/tsan-ctest.log"
status=0
ctest --test-dir "$build" -L '^thread$' --output-on-failure -j"$jobs" --timeout 600 >"$log" 2>&1 || status=$?
ctest_quiet <"$log"
if grep -q "WARNING: ThreadSanitizer" "$log"; then
  echo "tsan: ThreadSanitizer reported a problem; all the output is in $log" >&2
  exit 1
fi
if ((status != 0)); then
  echo "tsan: a thread test failed; all the output is in $log" >&2
  exit "$status"
fi
echo "tsan: no report"
