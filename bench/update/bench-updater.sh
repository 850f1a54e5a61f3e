#!/bin/bash
# A 256 MiB version (8 files of 32 MiB) through the version updater stand-in
# (download, MD5 verification, install) against curl fetching the same files
# from the same local server, best of three each with the page cache warm.
# Prints update-vs-curl-ratio: curl's time over the updater's.
set -eu -o pipefail
build=$1
here=$(cd "$(dirname "$0")" && pwd)
wine_run="$here/../../scripts/wine-run.sh"
bench() { "$wine_run" "$build/bin/update_updater_bench.exe" "$@" | tr -d '\r'; }
if ! command -v curl >/dev/null; then
  apt-get install -y --no-install-recommends curl >/dev/null 2>&1 || { echo "update-vs-curl-ratio: n/a (no curl)"; exit 0; }
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/vexo-update-bench.XXXXXX")
server=
cleanup() { touch "$work/stop"; [ -n "$server" ] && wait "$server" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
win="Z:${work//\//\\}"

bench generate "$win"
find "$work/www" -type f -print0 | xargs -0 cat >/dev/null  # warm the page cache
"$wine_run" "$build/bin/update_updater_bench.exe" serve "$win" </dev/null >/dev/null 2>&1 &
server=$!
for _ in $(seq 100); do [ -s "$work/port.txt" ] && break; sleep 0.1; done
port=$(cat "$work/port.txt")

mkdir -p "$work/curl"
args=()
for file in "$work"/www/1.1/data/*; do
  name=$(basename "$file")
  args+=(-o "$work/curl/$name" "http://127.0.0.1:$port/1.1/data/$name")
done
best_curl=
for _ in 1 2 3; do
  start=$(date +%s.%N)
  curl -sSf "${args[@]}"
  end=$(date +%s.%N)
  best_curl=$(awk -v s="$start" -v e="$end" -v b="$best_curl" 'BEGIN { t = e - s; if (b == "" || t < b) b = t; printf "%.3f", b }')
  rm -f "$work"/curl/*
done
bytes=$(find "$work/www/1.1" -type f -printf '%s\n' | awk '{ n += $1 } END { print n }')
echo "curl-seconds: $best_curl"
awk -v b="$bytes" -v t="$best_curl" 'BEGIN { printf "curl-mb-per-s: %.0f\n", b / t / 1e6 }'

best=
for _ in 1 2 3; do
  line=$(bench update "$win" "$port")
  t=$(sed -n 's/^updater-seconds: //p' <<<"$line")
  best=$(awk -v t="$t" -v b="$best" 'BEGIN { if (b == "" || t < b) b = t; printf "%.3f", b }')
done
echo "updater-seconds: $best"
awk -v b="$bytes" -v t="$best" 'BEGIN { printf "updater-mb-per-s: %.0f\n", b / t / 1e6 }'
awk -v c="$best_curl" -v t="$best" 'BEGIN { printf "update-vs-curl-ratio: %.2f\n", c / t }'
