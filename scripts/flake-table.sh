#!/bin/bash
# flake-table.sh [-n RUNS] [-j JOBS] [--table] [BUILD_DIR]
#
# Runs the whole suite RUNS times (default 10) at JOBS parallel cases
# (default: the machine's count) in BUILD_DIR (default build) and its Wine
# prefix, as "make test" does but without a second chance, then prints how
# often each case failed and how (assertion, time-out, crash). Each run's
# results stay in BUILD_DIR/flake/j<JOBS>/; --table prints the table of the
# runs kept there without running anything. Build first (make build).
set -uo pipefail
runs=10 jobs=$(nproc) table_only=0
while [ $# -gt 0 ]; do
  case "$1" in
    -n) runs=$2; shift 2 ;;
    -j) jobs=$2; shift 2 ;;
    --table) table_only=1; shift ;;
    -*) echo "usage: flake-table.sh [-n RUNS] [-j JOBS] [--table] [BUILD_DIR]" >&2; exit 2 ;;
    *) break ;;
  esac
done
build=$(cd "${1:-build}" && pwd) || exit 2
here=$(cd "$(dirname "$0")" && pwd)
export WINEPREFIX="$build/wineprefix"
results="$build/flake/j$jobs"
mkdir -p "$results"

if [ "$table_only" = 0 ]; then
  first=$(($(ls "$results" | grep -c '^run-.*\.txt$') + 1))
  for ((run = first; run < first + runs; run++)); do
    started=$(date +%s)
    bash "$here/run-tests.sh" "$build" "$jobs" --no-second-chance >"$results/run-$run.log" 2>&1
    seconds=$(($(date +%s) - started))
    cp "$build/test-cases.txt" "$results/run-$run.txt"
    echo "$seconds" >"$results/run-$run.seconds"
    echo "run $run at -j$jobs: $(tail -n 1 "$results/run-$run.log") in $seconds s"
  done
fi

mapfile -t files < <(ls -v "$results"/run-*.txt 2>/dev/null)
if [ ${#files[@]} = 0 ]; then echo "no runs kept in $results"; exit 1; fi
walls=$(cat "$results"/run-*.seconds 2>/dev/null | sort -n | tr '\n' ' ')
echo "flake table: ${#files[@]} run(s) of the whole suite at -j$jobs ($build); seconds per run: $walls"
for file in "${files[@]}"; do
  awk -v run="$(basename "$file" .txt)" '
    { total++ } $1 != "passed" { failed++; kinds[$1]++ }
    END { line = run ": " total " cases, " failed + 0 " failed"
          for (k in kinds) line = line ", " kinds[k] " " k; print "  " line }' "$file"
done
awk '$1 != "passed" {
       name = $0; sub(/^[^ ]+ [^ ]+ /, "", name); sub(/  # GetParam\(\).*/, "", name)
       count[name, $1]++; seen[name] = 1
       if ($2 + 0 > slowest[name]) slowest[name] = $2 + 0 }
     END {
       printf "  %9s %10s %6s %9s  %s\n", "time-outs", "assertions", "crashes", "longest s", "case"
       for (name in seen)
         printf "  %9d %10d %6d %9.1f  %s\n", count[name, "time-out"], count[name, "assertion"],
                count[name, "crash"], slowest[name], name
     }' "${files[@]}" | { IFS= read -r header; echo "$header"; sort -k1,1nr -k2,2nr -k3,3nr; }
echo "  (a case not listed passed in every run)"
