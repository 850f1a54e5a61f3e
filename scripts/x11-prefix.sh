# Sourced by the scripts that show windows: a Wine prefix of their own
# (build/wineprefix-x11) that draws through Wine's X11 driver on $DISPLAY,
# made on first use, with a CJK font linked in so that code page 936 texts
# render. (The test prefix uses the null driver: windows exist, nothing is
# drawn.) Expects $root and $bin; sets WINEPREFIX.
export WINEPREFIX="$root/build/wineprefix-x11" WINEARCH=win32 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree=;mshtml="

command -v wine >/dev/null || { echo "$0: wine is missing (make setup)" >&2; exit 1; }
cjk_font=/usr/share/fonts/truetype/wqy/wqy-microhei.ttc
[ -f "$cjk_font" ] || { echo "$0: the CJK font is missing (apt-get install fonts-wqy-microhei)" >&2; exit 1; }
[ -x "$bin/launcher-host.exe" ] || { echo "$0: build first (make build)" >&2; exit 1; }
mkdir -p "$WINEPREFIX"

if [ ! -f "$WINEPREFIX/.vexo-ready" ]; then
  echo "$0: creating Wine prefix $WINEPREFIX"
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
