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
# A prefix of its own: the test prefix uses the null driver (no display).
export WINEPREFIX="$root/build/wineprefix-x11" WINEARCH=win32 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree=;mshtml="

for tool in Xvfb import convert wine; do
  command -v "$tool" >/dev/null || { echo "screenshots: $tool is missing (apt-get install xvfb imagemagick)" >&2; exit 1; }
done
cjk_font=/usr/share/fonts/truetype/wqy/wqy-microhei.ttc
[ -f "$cjk_font" ] || { echo "screenshots: the CJK font is missing (apt-get install fonts-wqy-microhei)" >&2; exit 1; }
[ -x "$bin/launcher-host.exe" ] || { echo "screenshots: build first (make build)" >&2; exit 1; }
mkdir -p "$out" "$WINEPREFIX"

displayfile=$(mktemp)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$displayfile" >/dev/null 2>&1 &
xvfb=$!
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  kill "$xvfb" 2>/dev/null || true
  rm -f "$displayfile"
}
trap cleanup EXIT
for _ in $(seq 50); do [ -s "$displayfile" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$displayfile")"

if [ ! -f "$WINEPREFIX/.vexo-ready" ]; then
  echo "screenshots: creating Wine prefix $WINEPREFIX"
  wineboot -i </dev/null >/dev/null 2>&1
  wineserver -w
  touch "$WINEPREFIX/.vexo-ready"
fi
if [ ! -f "$WINEPREFIX/.vexo-cjk-font" ]; then
  # The dialogs draw with Tahoma; Wine falls back to the fonts linked to it
  # for characters it lacks, and to SimSun's replacement in Wine's own links.
  cp "$cjk_font" "$WINEPREFIX/drive_c/windows/Fonts/"
  for face in Tahoma 'Microsoft Sans Serif' 'MS Shell Dlg' 'MS Shell Dlg 2'; do
    wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' /v "$face" \
      /t REG_MULTI_SZ /d 'wqy-microhei.ttc,WenQuanYi Micro Hei' /f </dev/null >/dev/null 2>&1
  done
  wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v SimSun /d 'WenQuanYi Micro Hei' /f </dev/null >/dev/null 2>&1
  wineserver -w
  touch "$WINEPREFIX/.vexo-cjk-font"
fi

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
# which are cut, not fitted: a caption longer than its line runs under the
# close button; a button text longer than its button is cut at both edges.
shot Dlg_ComBig1_chinese --text '更新失败：文件校验失败，请稍后重试。<br>A file of the new version is damaged on the server.' --caption '示例游戏' --type 0x10
shot Dlg_Security2_long --text 'Texts longer than their place.' --caption 'A caption that is far too long for the title line of this box, so it runs under the close button' --ex 'A button text that is far too long,No'
