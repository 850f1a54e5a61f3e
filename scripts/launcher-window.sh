#!/usr/bin/env bash
# Starts the launcher window (build/bin/launcher.exe) on the X display in
# $DISPLAY (a desktop session's, or Xvfb's), in the window prefix
# (x11-prefix.sh). Its arguments go to the launcher:
#   scripts/launcher-window.sh --settings try/launcher.ini
# Needs a build (make build) and fonts-wqy-microhei.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin="$root/build/bin"
[ -n "${DISPLAY:-}" ] || { echo "launcher-window: no X display (DISPLAY is empty): start a desktop or Xvfb first" >&2; exit 1; }
# shellcheck source=x11-prefix.sh
. "$root/scripts/x11-prefix.sh"
exec wine "$bin/launcher.exe" "$@"
