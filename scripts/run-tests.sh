#!/bin/bash
# run-tests.sh BUILD_DIR JOBS [--no-second-chance]: the whole suite, as
# "make test" runs it, in the Wine session of $WINEPREFIX.
#
# - The session's keeper (devtools/sessionkeeper) holds its desktop for the
#   whole run, so Wine's desktop process never ends and restarts mid-run
#   (a restarted one keeps the output pipe of the case that started it, which
#   then runs on to its time-out).
# - A case that fails by assertion or crash fails the run at once. Cases that
#   ended by time-out, and only those, get one second run (unless
#   --no-second-chance): each is named on a "FLAKY:" line with its first
#   result and listed in BUILD_DIR/test-flaky.txt; failing again fails the run.
# - It ends with a summary: the slowest cases, programs the cases left running
#   in the session, the flaky ones, and "N passed, N failed" as the last line.
# - BUILD_DIR/test-cases.txt keeps how each case of the first run ended
#   ("<result> <seconds> <name>", see ctest-report.py).
set -uo pipefail
build=$(cd "$1" && pwd) || exit 2
jobs=$2
second_chance=1
[ "${3:-}" = "--no-second-chance" ] && second_chance=0
: "${WINEPREFIX:?WINEPREFIX names the session the tests run in}"
here=$(cd "$(dirname "$0")" && pwd)
report() { python3 "$here/ctest-report.py" "$@"; }
keeper() { "$here/wine-run.sh" "$build/bin/session-keeper.exe" "$1" </dev/null >/dev/null 2>&1; }

# Runs ctest with the given options; its output goes to the terminal and to
# $1, and how each case ended to $2.
run_ctest() {
  local console=$1 cases=$2
  shift 2
  (cd "$build" && ctest -j"$jobs" --output-on-failure "$@") 2>&1 | tee "$console"
  local status=${PIPESTATUS[0]}
  report cases "$console" "$build/Testing/Temporary/LastTest.log" >"$cases"
  return "$status"
}

sh "$here/test-housekeeping.sh" start "$build"
if ! keeper start; then
  echo "make test: the session keeper could not hold the Wine session's desktop"
  exit 1
fi
trap 'keeper stop; sh "$here/test-housekeeping.sh" end "$build"' EXIT

run_ctest "$build/test-run.log" "$build/test-cases.txt"
ctest_status=$?
cases="$build/test-cases.txt"
total=$(wc -l <"$cases")
failed_at_once=$(grep -cv -e '^passed ' -e '^time-out ' "$cases")
timed_out=$(grep -c '^time-out ' "$cases")
flaky=0
: >"$build/test-flaky.txt"
if [ "$timed_out" -gt 0 ] && [ "$second_chance" = 1 ] && [ "$failed_at_once" = 0 ]; then
  while read -r _ seconds name; do
    echo "FLAKY: $name (first run: time-out after $seconds s)" | tee -a "$build/test-flaky.txt"
  done < <(grep '^time-out ' "$cases")
  echo "make test: a second run for the $timed_out case(s) that timed out"
  run_ctest "$build/test-rerun.log" "$build/test-rerun-cases.txt" --rerun-failed
  ctest_status=$?
  flaky=$(grep -c '^passed ' "$build/test-rerun-cases.txt")
  timed_out=$((timed_out - flaky))
fi
failed=$((failed_at_once + timed_out))
passed=$((total - failed))

echo "make test: slowest cases:"
sort -k2,2 -rn "$cases" | head -n 5 | while read -r _ seconds name; do printf '  %7s s  %s\n' "$seconds" "${name%%  # GetParam()*}"; done
leftovers=$(report leftovers "$WINEPREFIX")
[ -n "$leftovers" ] && printf 'make test: still running in the Wine session after the cases:\n%s\n' "$leftovers"
if [ "$flaky" -gt 0 ]; then
  echo "make test: flaky: $flaky (timed out, then passed; listed in $build/test-flaky.txt)"
else
  echo "make test: flaky: 0"
fi
if [ "$total" = 0 ] || { [ "$ctest_status" != 0 ] && [ "$failed" = 0 ]; }; then
  echo "make test: ctest ended with status $ctest_status and reported no failed case"
  failed=$((failed + 1))
fi
echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
