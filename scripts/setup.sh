#!/usr/bin/env bash
# Idempotent set-up of a fresh Debian 12 machine: cross toolchain, Wine, the
# test framework sources, and the project's own Wine prefix.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
prefix="${WINEPREFIX:-$root/build/wineprefix}"

need_pkgs=()
for p in wine wine32:i386 wine64 g++-mingw-w64-i686-posix mingw-w64-i686-dev cmake make python3 googletest clang; do
  name=${p%%:*}
  arch=${p#*:}; [ "$arch" = "$p" ] && arch=""
  if ! dpkg-query -W -f='${Status}' "$name${arch:+:$arch}" 2>/dev/null | grep -q 'install ok installed'; then
    need_pkgs+=("$p")
  fi
done

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
if [ ${#need_pkgs[@]} -gt 0 ]; then
  echo "setup: installing ${need_pkgs[*]}"
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $SUDO dpkg --add-architecture i386
  fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${need_pkgs[@]}" >/dev/null
fi

# nginx serves version folders in the end-to-end cases. The tests start their
# own instance on a loopback port, so the system service is kept from starting
# (and from taking port 80) while the package installs.
if ! dpkg-query -W -f='${Status}' nginx 2>/dev/null | grep -q 'install ok installed'; then
  echo "setup: installing nginx"
  policy=/usr/sbin/policy-rc.d
  made_policy=""
  if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\nexit 101\n' | $SUDO tee "$policy" >/dev/null && $SUDO chmod +x "$policy" && made_policy=1
  fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends nginx >/dev/null
  [ -z "$made_policy" ] || $SUDO rm -f "$policy"
fi

# A real game's data for the publishing benchmark (bench/publish), only when
# asked for: scripts/setup.sh --real-game.
if [ "${1:-}" = "--real-game" ] &&
   ! dpkg-query -W -f='${Status}' hedgewars-data 2>/dev/null | grep -q 'install ok installed'; then
  echo "setup: installing hedgewars-data (a game's data, about 140 MiB)"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends hedgewars-data >/dev/null
fi

if [ ! -f "$prefix/.vexo-ready-2" ]; then
  echo "setup: preparing Wine prefix $prefix"
  mkdir -p "$prefix"
  export WINEPREFIX="$prefix" WINEARCH=win32 WINEDLLOVERRIDES="mscoree=;mshtml=" WINEDEBUG=-all
  wineboot -i </dev/null >/dev/null 2>&1
  # Headless: the null graphics driver lets hidden windows work without a display.
  wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f </dev/null >/dev/null 2>&1
  # A crash ends the process at once: the post-mortem debugger names a program
  # that does not exist, so nothing attaches and waits.
  wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger \
    /d 'C:\windows\system32\no-debugger.exe %ld %ld' /f </dev/null >/dev/null 2>&1
  wineserver -w
  touch "$prefix/.vexo-ready-2"
fi
