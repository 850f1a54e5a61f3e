# Sourced by the screenshot scripts: a virtual X display (Xvfb) and a Wine
# prefix of their own that draws on it through Wine's X11 driver, with a CJK
# font linked in. Expects $root, $bin and $out; sets DISPLAY and WINEPREFIX
# and a trap that ends Xvfb and the prefix's wineserver on exit. A script
# that starts more cleanup work sets x11_extra_cleanup to a command.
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
x11_extra_cleanup=:
cleanup() {
  eval "$x11_extra_cleanup" || true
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

