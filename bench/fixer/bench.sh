#!/bin/bash
# The game file check's hashing speed beside md5sum over the same files, in
# one run with the page cache warm, and the reading speed of 200,000-line
# check lists. Usage: bench.sh <builddir>
set -eu -o pipefail
build=$1
here=$(cd "$(dirname "$0")" && pwd)
wine_run="$here/../../tools/wine-run.sh"
bench() { "$wine_run" "$build/bin/fixer_bench.exe" "$@" | tr -d '\r'; }
value() { sed -n "s/^$1: //p" <<<"$2"; }

work=$(mktemp -d "${TMPDIR:-/tmp}/vexo-fixer-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
win="Z:${work//\//\\}"

bench generate "$win"
find "$work/game" -type f -print0 | xargs -0 cat >/dev/null  # warm the page cache

best=
for _ in 1 2 3; do
  start=$(date +%s.%N)
  find "$work/game" -type f -print0 | xargs -0 md5sum >/dev/null
  end=$(date +%s.%N)
  best=$(awk -v s="$start" -v e="$end" -v b="$best" 'BEGIN { t = e - s; if (b == "" || t < b) b = t; printf "%.3f", b }')
done
bytes=$(find "$work/game" -type f -printf '%s\n' | awk '{ n += $1 } END { print n }')
echo "md5sum-seconds: $best"
awk -v b="$bytes" -v t="$best" 'BEGIN { printf "md5sum-mb-per-s: %.0f\n", b / t / 1e6 }'

hash=$(bench hash "$win")
echo "$hash"
standin=$(value md5hash-seconds "$hash")
awk -v m="$best" -v t="$standin" 'BEGIN { printf "md5hash-ratio-vs-md5sum: %.2f\n", m / t }'

# The check through the module's check thread; without a working fixer the
# stand-in's own figure stands in for it.
if check=$(bench check "$win"); then
  echo "$check"
  seconds=$(value check-seconds "$check")
else
  echo "check: not available, ratio from IMD5Hash alone"
  seconds=$standin
fi

if lists=$(bench lists "$win"); then
  echo "$lists" | grep -v -e '-lines-per-s:'
else
  lists="pipe-list-lines-per-s: n/a
quoted-list-lines-per-s: n/a"
fi
awk -v m="$best" -v t="$seconds" 'BEGIN { printf "check-hash-ratio-vs-md5sum: %.2f\n", m / t }'
grep -e '-lines-per-s:' <<<"$lists"
