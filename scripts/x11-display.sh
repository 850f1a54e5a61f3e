# Sourced by the screenshot scripts: a virtual X display (Xvfb) and the
# window prefix on it (x11-prefix.sh). Expects $root, $bin and $out; sets
# DISPLAY and WINEPREFIX and a trap that ends Xvfb and the prefix's
# wineserver on exit. A script that starts more cleanup work sets
# x11_extra_cleanup to a command.
for tool in Xvfb import convert; do
  command -v "$tool" >/dev/null || { echo "screenshots: $tool is missing (apt-get install xvfb imagemagick)" >&2; exit 1; }
done
mkdir -p "$out"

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

# shellcheck source=x11-prefix.sh
. "$root/scripts/x11-prefix.sh"
