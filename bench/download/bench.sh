#!/bin/bash
# bench/download/bench.sh <builddir>: serves a 512 MiB file with
# "launcher-host serve" from a temporary folder, measures curl on it (best of
# three, written to a file like every program), then runs download_bench
# against the same server. Everything made here is removed at the end.
set -u -o pipefail
build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
run="$here/../../scripts/wine-run.sh"
export WINEPREFIX=${WINEPREFIX:-$build/wineprefix}
mb=${DOWNLOAD_BENCH_MB:-512}
bytes=$((mb * 1024 * 1024))

if ! command -v curl >/dev/null 2>&1; then
  apt-get install -y --no-install-recommends curl >/dev/null 2>&1 || { echo "download-bench: curl is missing"; exit 1; }
fi

work=$(mktemp -d /tmp/vexo-download-bench.XXXXXX)
server_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/served" "$work/out"
head -c "$bytes" /dev/urandom >"$work/served/bench.bin"
head -c 1000 /dev/urandom >"$work/served/warm.bin"
cat "$work/served/bench.bin" >/dev/null  # warm the page cache

winpath() { echo "Z:${1//\//\\}"; }
"$run" "$build/bin/launcher-host.exe" serve "$(winpath "$work/served")" >"$work/serve.log" 2>&1 &
server_pid=$!
port=
for _ in $(seq 1 200); do
  port=$(tr -d '\r' <"$work/serve.log" | sed -n 's/.*http:\/\/127\.0\.0\.1:\([0-9]*\).*/\1/p' | head -1)
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { echo "download-bench: the server did not start"; cat "$work/serve.log"; exit 1; }

best=
for _ in 1 2 3 4; do  # the first run warms the server
  rm -f "$work/out/curl.bin"
  t=$(curl -s -o "$work/out/curl.bin" -w '%{time_total}' "http://127.0.0.1:$port/bench.bin") || exit 1
  [ "$(stat -c %s "$work/out/curl.bin")" = "$bytes" ] || { echo "download-bench: curl got a short body"; exit 1; }
  best=$(echo "$t ${best:-$t}" | awk '{print ($1 < $2) ? $1 : $2}')
done
rm -f "$work/out/curl.bin"

cd "$work/out" && "$run" "$build/bin/download_bench.exe" --port "$port" --bytes "$bytes" --curl-seconds "$best" |
  tr -d '\r'
