#!/bin/bash
# The game file check's hashing speed beside md5sum over the same files, in
# one run with the page cache warm, and the reading speed of 200,000-line
# check lists. Usage: bench.sh <builddir>
set -eu -o pipefail
build=$1
here=$(cd "$(dirname "$0")" && pwd)
# This build's own prefix: the two-core figure restarts its wine server.
: "${WINEPREFIX:=$(cd "$build" && pwd)/wineprefix}"
export WINEPREFIX
wine_run="$here/../../scripts/wine-run.sh"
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
# md5sum on as many processes as the check has workers, eight files to a
# process, so that the large files spread over them as well.
workers=$(value check-workers "${check:-}")
if [ -n "$workers" ]; then
  par_best=
  for _ in 1 2 3; do
    start=$(date +%s.%N)
    find "$work/game" -type f -print0 | xargs -0 -n 8 -P "$workers" md5sum >/dev/null
    end=$(date +%s.%N)
    par_best=$(awk -v s="$start" -v e="$end" -v b="$par_best" 'BEGIN { t = e - s; if (b == "" || t < b) b = t; printf "%.3f", b }')
  done
  echo "parallel-md5sum-seconds: $par_best (-P$workers)"
  awk -v m="$par_best" -v t="$seconds" 'BEGIN { printf "check-hash-ratio-vs-parallel-md5sum: %.2f\n", m / t }'
fi
grep -e '-lines-per-s:' <<<"$lists"
# awk splitting every line of the same quoted list into its fields: the peer
# of both readers.
awk_best=
for _ in 1 2 3; do
  start=$(date +%s.%N)
  awk '{ n += NF } END { print n }' "$work/lists/big_quoted.lst" >/dev/null
  end=$(date +%s.%N)
  awk_best=$(awk -v s="$start" -v e="$end" -v b="$awk_best" 'BEGIN { t = e - s; if (b == "" || t < b) b = t; printf "%.4f", b }')
done
awk_lines=$(wc -l <"$work/lists/big_quoted.lst")
awk -v n="$awk_lines" -v t="$awk_best" 'BEGIN { printf "awk-list-lines-per-s: %.0f\n", n / t }'
for reader in pipe quoted; do
  awk -v r="$(value $reader-list-lines-per-s "$lists")" -v n="$awk_lines" -v t="$awk_best" -v name="$reader" \
    'BEGIN { if (r + 0 > 0) printf "%s-list-ratio-vs-awk: %.2f\n", name, r / (n / t) }'
done

# Many small files: what a check costs beside the hashing itself.
rm -rf "$work/game"  # the large set is done with; keep the disk use down
bench smallfiles "$win" >/dev/null
find "$work/small/game" -type f -print0 | xargs -0 cat >/dev/null
small_best=
for _ in 1 2 3; do
  start=$(date +%s.%N)
  find "$work/small/game" -type f -print0 | xargs -0 md5sum >/dev/null
  end=$(date +%s.%N)
  small_best=$(awk -v s="$start" -v e="$end" -v b="$small_best" 'BEGIN { t = e - s; if (b == "" || t < b) b = t; printf "%.3f", b }')
done
echo "small-files-md5sum-seconds: $small_best"
if small=$(bench check-small "$win"); then
  echo "$small" | grep -e '-seconds:'
  awk -v m="$small_best" -v t="$(value small-files-check-seconds "$small")" \
    'BEGIN { printf "small-files-check-ratio-vs-md5sum: %.3f\n", m / t }'
else
  echo "small-files-check-ratio-vs-md5sum: n/a"
fi
# What the pool costs beside one worker: CPU of the check's process per
# file, and the time on two cores (the check and a wine server of its own,
# started under the same affinity) -- a pool must not lose there.
if workers=$(bench workers-small "$win"); then
  echo "$workers" | grep -e '-cpu-per-file'
  if command -v taskset >/dev/null; then
    wineserver -k 2>/dev/null || true
    two=$(taskset -c 0,1 "$wine_run" "$build/bin/fixer_bench.exe" workers-small "$win" | tr -d '\r') || two=
    wineserver -k 2>/dev/null || true
    if [ -n "$two" ]; then
      awk -v p="$(value check-seconds "$two")" -v o="$(value check-one-worker-seconds "$two")" \
        'BEGIN { printf "two-core-pool-vs-one-worker: %.2f\n", p / o }'
    fi
  fi
fi
# Under Wine every open and close is a request to the wine server: the
# ceiling of any checker on this platform.
floor=$(bench floor-small "$win")
echo "$floor"
awk -v m="$small_best" -v t="$(value small-files-platform-floor-seconds "$floor")" \
  'BEGIN { printf "small-files-ceiling-ratio-vs-md5sum: %.3f\n", m / t }'
rm -rf "$work/small"

# A size-only check of a 200,000-line list: time and memory of the whole check.
python3 - "$work/fast" <<'PY'
import os, sys
root = sys.argv[1]
game, lists = os.path.join(root, "game"), os.path.join(root, "lists")
os.makedirs(lists)
lines = ["[info]", "ver=1.0.0.1", "[fast_check_files]"]
for i in range(200000):
    folder = os.path.join(game, "data", "pack%03d" % (i % 500), "models")
    if i < 500:
        os.makedirs(folder)
    size = i % 97
    with open(os.path.join(folder, "item_%06d.mdl" % i), "wb") as f:
        f.write(b"x" * size)
    lines.append("Game\\data\\pack%03d\\models\\item_%06d.mdl|%032x|%d|1" % (i % 500, i, i * 2654435761, size))
with open(os.path.join(lists, "fast.lst"), "w", newline="\n") as f:
    f.write("\n".join(lines) + "\n")
PY
awk -v b="$(stat -c %s "$work/fast/lists/fast.lst")" 'BEGIN { printf "list-200k-mb: %.1f\n", b / 1048576 }'
# find reads every size from the directory entries alone: the peer of a
# size-only check, measured beside it.
find_best=
for _ in 1 2 3; do
  start=$(date +%s.%N)
  find "$work/fast/game" -type f -printf '%s\n' >/dev/null
  end=$(date +%s.%N)
  find_best=$(awk -v s="$start" -v e="$end" -v b="$find_best" 'BEGIN { t = e - s; if (b == "" || t < b) b = t; printf "%.3f", b }')
done
if fast=$(bench check-fast "$win"); then
  echo "$fast" | grep -v -e '-mb-per-s:'
  echo "find-200k-seconds: $find_best"
  awk -v f="$find_best" -v t="$(value fast-check-200k-seconds "$fast")" \
    'BEGIN { printf "fast-check-ratio-vs-find: %.1f\n", t / f }'
else
  echo "fast-check-200k-seconds: n/a"
fi
bench floor-fast "$win"
