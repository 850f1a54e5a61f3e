#!/bin/bash
# The module's size as the build leaves it (with its debug information) and
# as the package ships it (the release configuration, stripped).
#   bench.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
release=${RELEASE_BUILD:-$root/build-release}
bash "$root/scripts/release-build.sh" "$release" VexoCore
stripped=$(mktemp)
trap 'rm -f "$stripped"' EXIT
i686-w64-mingw32-strip --strip-debug --strip-unneeded -o "$stripped" "$release/bin/VexoCore.dll"
echo "module-debug-kb: $(($(stat -c %s "$build/bin/VexoCore.dll") / 1024))"
echo "module-release-kb: $(($(stat -c %s "$stripped") / 1024))"
