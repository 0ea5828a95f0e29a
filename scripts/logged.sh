# Sourced by the scripts, which print what a person needs and keep the detail
# in log files.

# logged LOG COMMAND [ARG...]: runs COMMAND with its output in LOG. On failure
# names the log and prints its last lines, so that CI's output shows why.
logged() {
  local log=$1 status=0
  shift
  mkdir -p "$(dirname "$log")"
  "$@" >"$log" 2>&1 || status=$?
  if ((status != 0)); then
    echo "$(basename "$0" .sh): failed with status $status: $*" >&2
    echo "--- the last ${LOGGED_TAIL:-40} lines of $log:" >&2
    tail -n "${LOGGED_TAIL:-40}" "$log" >&2
    echo "--- all of it is in $log" >&2
  fi
  return "$status"
}

# ctest's output without the lines of tests that started or passed: what is
# left is the failures with their output, and the summary.
ctest_quiet() {
  grep -vE '^Internal ctest changing into directory|^ *Start +[0-9]+: |^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* +Passed +[0-9.]+ sec$' || true
}
