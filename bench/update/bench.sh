#!/bin/bash
# Every update benchmark: update_<name>_bench.exe through its own driver
# bench-<name>.sh when there is one, else on its own. Usage: bench.sh <builddir>
set -u -o pipefail
build=$1
here=$(cd "$(dirname "$0")" && pwd)
status=0
for exe in "$build"/bin/update_*_bench.exe; do
  [ -e "$exe" ] || continue
  name=$(basename "$exe" .exe)
  name=${name#update_}
  name=${name%_bench}
  if [ -f "$here/bench-$name.sh" ]; then
    bash "$here/bench-$name.sh" "$build" || status=1
  else
    "$here/../../scripts/wine-run.sh" "$exe" | tr -d '\r' || status=1
  fi
done
exit $status
