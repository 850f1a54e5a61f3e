#!/bin/sh
# housekeeping.sh start|end BUILD_DIR: see CMakeLists.txt beside this file.
set -eu
build=$2
prefix=${WINEPREFIX:-$build/wineprefix}
case "$1" in
  start)
    # Only the logs of test programs and of the host they start; nothing else.
    find "$build/bin/log" -maxdepth 1 -type f -name '*.log' -delete 2>/dev/null || true
    ;;
  end)
    for temp in "$prefix"/drive_c/users/*/Temp "$prefix"/drive_c/users/*/AppData/Local/Temp; do
      [ -d "$temp" ] || continue
      find "$temp" -mindepth 1 -maxdepth 1 \( -name 'vexo-test-*' -o -name 'vexo_demo_*' -o -name 'vexo-download-demo-*' \) \
        -exec rm -rf {} + 2>/dev/null || true
    done
    ;;
  *) echo "usage: housekeeping.sh start|end BUILD_DIR" >&2; exit 2 ;;
esac
