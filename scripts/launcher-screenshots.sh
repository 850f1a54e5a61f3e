#!/usr/bin/env bash
# Photographs the launcher window (launcher.exe) in each state a player meets,
# driving it as a player would (launcher-driver.exe: button clicks and reads
# of its controls) against the sample's version servers on 127.0.0.1:
#   launcher-update-available  idle, a newer version offered
#   launcher-updating          an update at mid-progress
#   launcher-up-to-date        after the update, Play enabled
#   launcher-broken-files      a check that found broken files
#   launcher-update-failed     a failed update with its (Chinese) tip and link
#   launcher-repair-offer      the repair offer in the module's message box
# Each state is asserted on what the window's controls say before its
# picture is taken (the window, its title, the status line, the progress
# bar's position), so a picture never shows a state that was not reached.
#   scripts/launcher-screenshots.sh [output folder]   (default build/screenshots)
# Needs what scripts/screenshots.sh needs (xvfb, imagemagick, fonts-wqy-microhei).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin="$root/build/bin"
out=${1:-$root/build/screenshots}
# shellcheck source=x11-display.sh
. "$root/scripts/x11-display.sh"
[ -x "$bin/launcher.exe" ] && [ -x "$bin/launcher-driver.exe" ] || { echo "screenshots: build first (make build)" >&2; exit 1; }

work="$root/build/launcher-screenshots"
rm -rf "$work"
mkdir -p "$work"
servers=()
x11_extra_cleanup='for s in "${servers[@]}"; do kill "$s" 2>/dev/null; done'

winpath() { winepath -w "$1" 2>/dev/null; }
drive() { (cd "$bin" && wine launcher-driver.exe "$@" </dev/null); }

# serve FOLDER [ARGS...]: a version server on a port the system picks; prints its address.
serve() {
  local log="$work/serve-$(basename "$1").txt" folder=$1
  shift
  (cd "$bin" && exec wine launcher-host.exe serve "$(winpath "$folder")" "$@" </dev/null >"$log" 2>&1) &
  servers+=($!)
  for _ in $(seq 100); do grep -q 'http://' "$log" 2>/dev/null && break; sleep 0.1; done
  grep -o 'http://127\.0\.0\.1:[0-9]*' "$log" | head -n1
}

# launcher PROGRAM ARGS...: starts a launcher window and waits for it.
launcher() {
  local program=$1
  shift
  (cd "$(dirname "$program")" && exec wine "$(basename "$program")" "$@" </dev/null >>"$work/launcher.txt" 2>&1) &
  drive attach
}

# shot NAME: photographs the screen, cut to the windows on it.
shot() {
  import -window root "$out/$1.full.png"
  convert "$out/$1.full.png" -trim +repage -bordercolor '#404040' -border 12 "$out/$1.png"
  rm -f "$out/$1.full.png"
  echo "screenshots: $out/$1.png"
}

(cd "$bin" && wine launcher-host.exe sample "$(winpath "$work/sample")" </dev/null >/dev/null)
# Files in 1 KiB pieces 200 ms apart, so that the update's middle can be photographed.
good=$(serve "$work/sample/versions" --slow 200)
broken=$(serve "$work/sample/versions-broken")
damaged=$(serve "$work/sample/versions-damaged")
settings=$(winpath "$work/sample/launcher.ini")
checks=(--list "$good/lists/game.lst" --base "$good/pipe")

launcher "$bin/launcher.exe" --settings "$settings" --server "$good" "${checks[@]}" | grep -q 'Sample Game - Vexo Launcher'
drive wait-status 'is available'
shot launcher-update-available
drive click update
drive wait-progress 30 70
shot launcher-updating
drive wait-status 'Updated to version 1.2' --timeout 120
drive show | grep -q 'enabled: play check'
shot launcher-up-to-date

# Two files damaged: the check lists them, Repair files is offered.
game="$work/sample/update-game"
printf x >>"$game/readme.txt"
rm "$game/data/maps/town.map"
drive click check
drive wait-status 'broken file(s) found'
drive show | grep -q 'broken: .*town.map'
shot launcher-broken-files
drive click repair
drive wait-status 'file(s) repaired'
drive close

# A version whose file never verifies: the tip in Chinese, and its link.
launcher "$bin/launcher.exe" --settings "$settings" --server "$broken" "${checks[@]}" >/dev/null
drive wait-status 'is available'
drive click update
drive wait-status 'The update failed'
drive show | grep -q 'link: .*help.example.com/verify'
shot launcher-update-failed
drive close

# A launcher in its game folder whose version server sends a damaged
# manifest: the update offers the repair tool; the offer is declined.
launcher "$work/sample/repair-launcher/launcher.exe" --server "$damaged" >/dev/null
drive wait-status 'Press Update to try again'
drive click update
drive box none | grep -q 'box: '
shot launcher-repair-offer
drive box Cancel >/dev/null
drive wait-status 'The update failed'
drive close
