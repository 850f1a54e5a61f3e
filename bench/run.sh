#!/bin/bash
# Runs every benchmark and prints its lines: bench/<name>/bench.sh <builddir>
# where a benchmark has a driver script, else <builddir>/bin/<name>_bench.exe.
set -u -o pipefail
build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
status=0
for dir in "$here"/*/; do
  name=$(basename "$dir")
  if [ -f "$dir/bench.sh" ]; then
    bash "$dir/bench.sh" "$build" || status=1
  elif [ -f "$build/bin/${name}_bench.exe" ]; then
    "$here/../scripts/wine-run.sh" "$build/bin/${name}_bench.exe" | tr -d '\r' || status=1
  fi
done
exit $status
