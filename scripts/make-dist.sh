#!/bin/bash
# make dist: the release package dist/vexocore-<version>-win32.zip.
#   1. an optimized build with debug information in its own folder
#      (build-release), of the shipped targets only;
#   2. cmake --install into an empty staging folder: the package's contents;
#   3. every binary split into a stripped one (in the package) and its debug
#      file (dist/vexocore-<version>-win32-debug/, beside the zip, linked by
#      name from the binary, so crash reports can be read);
#   4. SHA256SUMS of everything in the package (the install brings the
#      notices of the third-party code linked into the binaries);
#   5. the zip, dist/SHA256SUMS of what dist holds, then the check that runs
#      the package from an empty folder (scripts/check-dist.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${RELEASE_BUILD:-$root/build-release}
dist=$root/dist
triple=i686-w64-mingw32

bash "$root/scripts/release-build.sh" "$build" vexo_shipped

version=$(cat "$build/VERSION")
name=vexocore-$version-win32
staging=$build/package
package=$staging/$name
debug=$dist/$name-debug
rm -rf "$staging" "$debug" "$dist/$name.zip"
mkdir -p "$debug"
cmake --install "$build" --prefix "$package" >/dev/null

while IFS= read -r -d '' binary; do
  file=$(basename "$binary")
  $triple-objcopy --only-keep-debug "$binary" "$debug/$file.debug"
  $triple-strip --strip-debug --strip-unneeded "$binary"
  (cd "$debug" && $triple-objcopy --add-gnu-debuglink="$file.debug" "$binary")
done < <(find "$package" -type f \( -name '*.exe' -o -name '*.dll' \) -print0)

(cd "$package" && find . -type f ! -name SHA256SUMS -printf '%P\n' | LC_ALL=C sort | xargs -d '\n' sha256sum >SHA256SUMS)
(cd "$staging" && cmake -E tar cf "$dist/$name.zip" --format=zip "$name")
(cd "$dist" && { sha256sum "$name.zip"; find "$name-debug" -type f | LC_ALL=C sort | xargs sha256sum; } >SHA256SUMS)

echo "dist: $dist/$name.zip ($(($(stat -c %s "$dist/$name.zip") / 1024)) KiB), debug files in $debug"
bash "$root/scripts/check-dist.sh" "$dist/$name.zip"
