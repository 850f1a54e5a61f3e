#!/bin/bash
# The release configuration, in its own build folder: optimized, with debug
# information that make dist splits off into separate files.
#   release-build.sh BUILD_DIR TARGET...
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$1
shift
cmake -S "$root" -B "$build" -G "Unix Makefiles" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS_RELEASE="-O2 -g -DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="-O2 -g -DNDEBUG" \
  >/dev/null
cmake --build "$build" -j"${JOBS:-$(nproc)}" --target "$@" >"$build/release-build.log" 2>&1 ||
  { tail -30 "$build/release-build.log"; exit 1; }
