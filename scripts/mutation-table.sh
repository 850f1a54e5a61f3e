#!/bin/bash
# mutation-table.sh [-j JOBS] [BUILD_DIR] [NUMBER...]
#
# Changes one line of the module at a time (the table below), builds, runs
# the whole suite without a second chance, puts the line back, and prints
# which cases caught each change. A change no case catches is a gap in the
# suite. NUMBERs pick rows (default: all). Build first (make build); the
# sources are restored and rebuilt at the end, also when interrupted.
set -uo pipefail
jobs=$(nproc)
if [ "${1:-}" = "-j" ]; then jobs=$2; shift 2; fi
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd) || exit 2
shift || true
export WINEPREFIX="$build/wineprefix"

# file | the line as it stands (exact text, found once) | the changed line | what the change breaks
mutations=(
  "src/framework/WorkerThread.cpp|  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&WorkerThread::ThreadProc),|  if (false) GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&WorkerThread::ThreadProc),|worker thread no longer pins its module"
  "src/framework/WorkerThread.cpp|  if (module != nullptr) FreeLibraryAndExitThread(module, exitCode);|  if (module != nullptr) FreeLibrary(module);|worker thread unpins its module before its last code"
  "src/gamefixer/GameFixerDownload.cpp|  if (percent >= m_dwLastPercent + 10 \|\| percent == 100 \|\| percent == 0) {|  if (percent >= m_dwLastPercent + 20 \|\| percent == 100 \|\| percent == 0) {|fix progress every 20 points"
  "src/gamefixer/GameFixer.cpp|(percent >= m_dwLastPercent + 10 \|\||(percent >= m_dwLastPercent + 20 \|\||check progress every 20 points"
  "src/gamefixer/ParseList.cpp|  if (entriesBefore % 10 == 0) PostCheckListProgress|  if (entriesBefore % 20 == 0) PostCheckListProgress|quoted-list reading progress every 20 entry lines"
  "src/gamefixer/ParseList.cpp|    if (linesBefore % 10 == 0)|    if (linesBefore % 20 == 0)|quoted-list archive (VFS) lines progress every 20"
  "src/gamefixer/GameFixer.cpp|constexpr DWORD kStopWaitMs = 5000;|constexpr DWORD kStopWaitMs = 0;|Stop no longer waits for the check thread"
  "src/gamefixer/GameFixer.cpp|  return _wcsicmp(BytesToHexWide(digest, kMD5DigestSize, HexCase::kUpper).c_str(), expectedMd5) == 0;|  return wcscmp(BytesToHexWide(digest, kMD5DigestSize, HexCase::kUpper).c_str(), expectedMd5) == 0;|list digests compared with their case"
  "src/gamefixer/SafePath.cpp|    if (c == L':' \|\| c < 0x20) return false;|    if (c < 0x20) return false;|list paths with a drive or stream colon accepted"
  "src/util/CommandLineBuilder.cpp|      quoted.append(2 * backslashes + 1, L'\\\\');|      quoted.append(backslashes + 1, L'\\\\');|backslashes before a quote not doubled"
  "src/util/CommandLineBuilder.cpp|  quoted.append(2 * backslashes, L'\\\\');|  quoted.append(backslashes, L'\\\\');|trailing backslashes not doubled before the closing quote"
  "src/update/Update.h|constexpr DWORD kProgressIntervalMs = 2000;|constexpr DWORD kProgressIntervalMs = 1000;|update progress interval 1000 ms"
  "src/update/BkgDownloaderControl.h|constexpr UINT kBkgWaitTimerMs = 3000;|constexpr UINT kBkgWaitTimerMs = 300;|background downloader wait timer 300 ms"
  "src/messagebox/VexoMessageBox.h|constexpr DWORD kLinkThreadGraceMs = 2000;|constexpr DWORD kLinkThreadGraceMs = 0;|message box no longer waits for its link thread"
)

replace() {  # file old new: replaces the one occurrence; fails unless there is exactly one
  python3 - "$@" <<'EOF'
import sys
path, old, new = sys.argv[1:4]
text = open(path, encoding="utf-8").read()
if text.count(old) != 1:
    sys.exit("%s: the line occurs %d times" % (path, text.count(old)))
open(path, "w", encoding="utf-8").write(text.replace(old, new))
EOF
}

changed=""
restore() {
  if [ -n "$changed" ]; then cp "$changed.mutation-orig" "$changed" && rm -f "$changed.mutation-orig"; changed=""; fi
}
trap 'restore; cmake --build "$build" -j"$jobs" >/dev/null 2>&1' EXIT
trap 'exit 130' INT TERM

log="$build/mutation-table"
mkdir -p "$log"
rows=("$@")
[ ${#rows[@]} = 0 ] && rows=($(seq 1 ${#mutations[@]}))
for n in "${rows[@]}"; do
  IFS='|' read -r file old new what <<<"$(printf '%s' "${mutations[$((n - 1))]}" | sed 's/\\|/\x01/g')"
  old=${old//$'\x01'/|} new=${new//$'\x01'/|}
  cp "$root/$file" "$root/$file.mutation-orig" && changed="$root/$file"
  if ! replace "$root/$file" "$old" "$new"; then
    printf '%2d  %-60s  the line was not found\n' "$n" "$what"
    restore
    continue
  fi
  if ! cmake --build "$build" -j"$jobs" >"$log/$n-build.log" 2>&1; then
    printf '%2d  %-60s  does not build\n' "$n" "$what"
    restore
    continue
  fi
  bash "$root/scripts/run-tests.sh" "$build" "$jobs" --no-second-chance >"$log/$n-tests.log" 2>&1
  caught=$(grep -v '^passed ' "$build/test-cases.txt" | sed 's/  # GetParam().*//')
  restore
  if [ -z "$caught" ]; then
    printf '%2d  %-60s  NOT CAUGHT\n' "$n" "$what"
  else
    printf '%2d  %-60s  caught by %d case(s): %s\n' "$n" "$what" "$(printf '%s\n' "$caught" | wc -l)" \
      "$(printf '%s\n' "$caught" | head -n 3 | awk '{printf "%s%s (%s)", (NR > 1 ? ", " : ""), $3, $1}')"
  fi
done
