#!/bin/bash
# A real game's data through both halves of the update system: Debian's
# hedgewars-data (thousands of files, installed only for this benchmark by
# scripts/setup.sh --real-game) published as version 1.0, a derived 1.1 (some
# files changed, some added, some removed) published on top, both served by
# nginx; a player's game installed at 1.0, updated to 1.1, then fully checked
# (every file by MD5) beside md5sum over the same files in the same run.
# Usage: bench.sh <builddir>
set -eu -o pipefail
build=$1
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
wine_run="$root/scripts/wine-run.sh"
data=/usr/share/games/hedgewars

bash "$root/scripts/setup.sh" --real-game >&2
host() { "$wine_run" "$build/bin/launcher-host.exe" "$@" </dev/null | tr -d '\r'; }
win() { local p=$1; echo "Z:${p//\//\\}"; }
now() { date +%s.%N; }
since() { awk -v s="$1" -v e="$(now)" 'BEGIN { printf "%.2f", e - s }'; }

work=$(mktemp -d "${TMPDIR:-/tmp}/vexo-publish-bench.XXXXXX")
chmod 755 "$work"  # nginx workers may run as another user
nginx_args=(-p "$work/nginx" -c "$work/nginx/nginx.conf" -e "$work/nginx/error.log")
cleanup() {
  [ ! -f "$work/nginx/nginx.pid" ] || /usr/sbin/nginx "${nginx_args[@]}" -s stop 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# 1.0 as the package ships it; 1.1 changes every 40th file, removes every
# 97th and adds 25.
cp -rL "$data" "$work/b1"
cp -r "$work/b1" "$work/b2"
find "$work/b2" -type f | sort | awk 'NR % 40 == 0' | while read -r f; do printf 'changed in 1.1' >> "$f"; done
find "$work/b2" -type f | sort | awk 'NR % 97 == 0' | while read -r f; do rm -f "$f"; done
mkdir -p "$work/b2/Data/Added"
for i in $(seq 1 25); do head -c $((i * 4096)) /dev/urandom > "$work/b2/Data/Added/file$i.bin"; done
files=$(find "$work/b1" -type f | wc -l)
bytes=$(find "$work/b1" -type f -printf '%s\n' | awk '{ n += $1 } END { print n }')
echo "real-game-files: $files"
awk -v b="$bytes" 'BEGIN { printf "real-game-mib: %.1f\n", b / 1048576 }'

start=$(now)
host publish --build "$(win "$work/b1")" --version 1.0 --into "$(win "$work/www")" --product Hedgewars | tail -2 >&2
publish_seconds=$(since "$start")
echo "publish-seconds: $publish_seconds"
awk -v b="$bytes" -v t="$publish_seconds" 'BEGIN { printf "publish-mb-per-s: %.0f\n", b / t / 1e6 }'
host publish --build "$(win "$work/b2")" --version 1.1 --into "$(win "$work/www")" | grep '^publish: version' >&2
host publish --check "$(win "$work/www")" | tail -1 >&2

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
mkdir -p "$work/nginx/tmp"
cat > "$work/nginx/nginx.conf" <<CONF
daemon on;
worker_processes 1;
pid "$work/nginx/nginx.pid";
error_log "$work/nginx/error.log";
events { worker_connections 64; }
http {
  access_log off;
  default_type application/octet-stream;
  client_body_temp_path "$work/nginx/tmp/body";
  proxy_temp_path "$work/nginx/tmp/proxy";
  fastcgi_temp_path "$work/nginx/tmp/fastcgi";
  uwsgi_temp_path "$work/nginx/tmp/uwsgi";
  scgi_temp_path "$work/nginx/tmp/scgi";
  server { listen 127.0.0.1:$port; root "$work/www"; }
}
CONF
/usr/sbin/nginx "${nginx_args[@]}"
server=http://127.0.0.1:$port

game=$(win "$work/game")
host install --server "$server" --game "$game" --version 1.0 | tail -1 >&2
start=$(now)
host update --game "$game" --server "$server" --timeout 600 | tail -1 >&2
echo "real-game-update-seconds: $(since "$start")"
diff -r -x mmog_data.xml -x VexoUpdate "$work/b2" "$work/game" >/dev/null && echo "real-game-update-identical: yes" ||
  echo "real-game-update-identical: NO"

# The full check (every file by MD5) beside md5sum over the same files, cache warm.
list_md5=$(cat "$work/www/check/1.1/game.lst.md5")
find "$work/game" -type f -not -path '*/VexoUpdate/*' -not -name mmog_data.xml -print0 | xargs -0 cat >/dev/null
best_md5sum=
for _ in 1 2 3; do
  start=$(now)
  find "$work/game" -type f -not -path '*/VexoUpdate/*' -not -name mmog_data.xml -print0 | xargs -0 md5sum >/dev/null
  t=$(since "$start")
  best_md5sum=$(awk -v t="$t" -v b="$best_md5sum" 'BEGIN { if (b == "" || t < b) b = t; print b }')
done
best_check=
for _ in 1 2 3; do
  start=$(now)
  host check --game "$game" --full --list "$server/check/1.1/game.lst" --md5 "$list_md5" --base "$server/check/1.1" |
    grep -q 'the game is intact'
  t=$(since "$start")
  best_check=$(awk -v t="$t" -v b="$best_check" 'BEGIN { if (b == "" || t < b) b = t; print b }')
done
echo "real-game-md5sum-seconds: $best_md5sum"
echo "real-game-full-check-seconds: $best_check"
awk -v m="$best_md5sum" -v t="$best_check" 'BEGIN { printf "real-game-full-check-ratio-vs-md5sum: %.2f\n", m / t }'
