#!/usr/bin/env bash
# Renders every message box layout with sample texts to PNG screenshots, so a
# person can look at them: launcher-host shows each box on a virtual X display
# (Xvfb) through Wine's X11 driver, ImageMagick's import takes the picture.
#   scripts/screenshots.sh [output folder]   (default build/screenshots)
# Needs a build (make build) and the Debian packages xvfb, imagemagick and
# fonts-wqy-microhei (a CJK font: code page 936 tips are boxes without one).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin="$root/build/bin"
out=${1:-$root/build/screenshots}
# shellcheck source=x11-display.sh
. "$root/scripts/x11-display.sh"

# shot NAME ARGS...: shows one box, photographs the screen, lets it close.
shot() {
  local name=$1
  shift
  (cd "$bin" && wine launcher-host.exe msgbox "$@" --close-after 5000 </dev/null >"$out/$name.txt" 2>&1) &
  local host=$!
  sleep 3
  import -window root "$out/$name.full.png"
  wait "$host" || true
  convert "$out/$name.full.png" -trim +repage -bordercolor '#404040' -border 16 "$out/$name.png"
  rm -f "$out/$name.full.png"
  echo "screenshots: $out/$name.png ($(tr -d '\r' <"$out/$name.txt"))"
}

long='The update could not be finished because a file of the game is in use.<br>Close the game and every program that may use its files, then try again.<br><font color="#C03030">Your saved games are not affected.</font> More help: <a href="https://support.example.com/update">support page</a>.'

shot Dlg_ComSmall1 --text 'The launcher is up to date.' --caption 'Vexo Launcher' --type 0
shot Dlg_ComSmall1_info --text 'A new version is ready to install.' --caption 'Update' --type 0x40
shot Dlg_ComSmall2_question --text 'Do you want to repair the game now?' --caption 'Repair' --type 0x24
shot Dlg_ComSmall2_warning --text 'The download will use 4.2 GB.' --caption 'Download' --type 0x31
shot Dlg_ComBig1_error --text "$long" --caption 'Update failed' --type 0x10
shot Dlg_ComBig2_question --text "$long" --caption 'Update failed' --type 0x25
shot Dlg_Security1 --text 'Your account was signed in on another computer.' --caption 'Security' --ex 'OK'
shot Dlg_Security2 --text 'Allow the launcher to change the firewall settings?' --caption 'Security' --ex 'Allow,Deny'
shot Dlg_Security3 --text 'The game files were changed by another program.<br>What should the launcher do?' --caption 'Security' --ex 'Repair,Ignore,Details'
shot Dlg_Security4 --text 'Choose how to verify this computer. <a href="https://support.example.com/verify">Why?</a>' --caption 'Security' --ex 'Phone,Mail,App,Later'
# A code page 936 tip as the update failure shows it, and the long cases,
# which end with an ellipsis: a caption longer than its line before the
# close button, a button text longer than its button inside it.
shot Dlg_ComBig1_chinese --text '更新失败：文件校验失败，请稍后重试。<br>A file of the new version is damaged on the server.' --caption '示例游戏' --type 0x10
shot Dlg_Security2_long --text 'Texts longer than their place.' --caption 'A caption that is far too long for the title line of this box, so it ends before the close button' --ex 'A button text that is far too long,No'
