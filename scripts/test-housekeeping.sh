#!/bin/sh
# test-housekeeping.sh start|end BUILD_DIR, run by "make test" around ctest:
# "start" removes the log files of the previous run from bin/log, so test runs
# do not grow it without bound; "end" removes what test programs left in the
# Wine prefix's temporary folder (a folder still held by a loaded DLL or an
# open log file when its test process ended). Never run it beside ctest: it
# would remove the files of tests still running.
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
  *) echo "usage: test-housekeeping.sh start|end BUILD_DIR" >&2; exit 2 ;;
esac
