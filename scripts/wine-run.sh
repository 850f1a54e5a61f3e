#!/bin/sh
# Runs a Windows program under the project's Wine prefix. The Wine session is
# started first with its output sent away, so that wineserver and services do
# not inherit (and hold open) the caller's pipes.
here=$(cd "$(dirname "$0")/.." && pwd)
: "${WINEPREFIX:=$here/build/wineprefix}"; export WINEPREFIX
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree=;mshtml=}" WINEDEBUG="${WINEDEBUG:--all}"
flock -o "$WINEPREFIX/.session.lock" sh -c \
  'if wineserver -p60 </dev/null >/dev/null 2>&1; then wine cmd /c exit </dev/null >/dev/null 2>&1; fi'
exec wine "$@"
