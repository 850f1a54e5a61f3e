#!/bin/bash
# The package as a launcher developer receives it, away from this checkout:
# unpacked (or, for an installed folder, copied) into an empty folder, its
# checksums verified, the minimal host built from the package's headers and
# source alone, then run from the package's bin/ against a sample game served
# by the package's launcher-host.
#   check-dist.sh dist/vexocore-<version>-win32.zip
#   check-dist.sh INSTALLED_FOLDER      (what cmake --install wrote)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
run="$root/scripts/wine-run.sh"
scratch=$(mktemp -d /tmp/vexo-dist-check.XXXXXX)
server=
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() { echo "dist check: $*"; exit 1; }

cd "$scratch"
if [ -d "$source" ]; then
  package=$scratch/package
  cp -r "$source" "$package"
else
  cmake -E tar xf "$source"
  package=$scratch/$(basename "$source" .zip)
  [ -d "$package" ] || fail "the zip holds no folder $(basename "$package")"
  (cd "$package" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match the package's files"
fi
for notice in THIRD-PARTY-NOTICES.txt licenses/mingw-w64-runtime-and-winpthreads.txt \
    licenses/gcc-runtime-libgcc-libstdc++.txt licenses/GPL-3.txt; do
  [ -s "$package/$notice" ] || fail "the package lacks its notice $notice"
done

i686-w64-mingw32-g++-posix -std=c++11 -O2 -Wall -Wextra -Werror -I "$package/include" \
  "$package/examples/minimal-host/main.cpp" -o "$package/bin/minimal-host.exe" -static -municode ||
  fail "the minimal host does not build from the package's headers"

host="$package/bin/launcher-host.exe"
version=$("$run" "$host" --version | tr -d '\r')
echo "$version" | grep -q "^launcher-host [0-9]" || fail "launcher-host --version printed: $version"
echo "$version" | grep -q "^VexoCore.dll [0-9]" || fail "the module in the package has no version: $version"

"$run" "$host" sample work >/dev/null || fail "launcher-host sample failed"
"$run" "$host" serve work/versions >serve.log 2>&1 &
server=$!
for _ in $(seq 100); do grep -q 'http://127.0.0.1:' serve.log && break; sleep 0.1; done
port=$(grep -o 'http://127.0.0.1:[0-9]*' serve.log | head -1 | sed 's/.*://')
[ -n "$port" ] || fail "the package's server did not start: $(cat serve.log)"
output=$(timeout 120 "$run" "$package/bin/minimal-host.exe" work/update-game 127.0.0.1 "$port" | tr -d '\r') ||
  fail "the minimal host failed from the package: $output"
echo "$output" | grep -q "minimal-host: the game is up to date" || fail "the minimal host printed: $output"
grep -q "<Version>1.2</Version>" work/update-game/mmog_data.xml || fail "the sample game was not updated to 1.2"
echo "dist check: $(basename "$source") on its own: the minimal host builds from its headers and updates the" \
  "sample game from bin/; $(echo "$version" | head -1)"
