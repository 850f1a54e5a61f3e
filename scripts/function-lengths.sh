#!/bin/sh
# Lists the functions longer than LIMIT lines (default 80) in the given
# folders (default src), longest first, as "<lines> <file>:<line> <name>".
# Exits 1 when there is one. Uses Universal Ctags (apt-get install
# universal-ctags), which gives each definition's first and last line.
limit=${LIMIT:-80}
[ $# -gt 0 ] || set -- src
ctags -R --languages=C++ --kinds-C++=f --fields=+ne -o - "$@" 2>/dev/null |
  awk -F'\t' -v limit="$limit" '{
    line = ""; end = ""
    for (i = 4; i <= NF; i++) {
      if ($i ~ /^line:/) line = substr($i, 6)
      if ($i ~ /^end:/) end = substr($i, 5)
    }
    if (line != "" && end != "" && end - line + 1 > limit) printf "%5d %s:%s %s\n", end - line + 1, $2, line, $1
  }' | sort -rn | awk '{ print } END { exit NR > 0 }'
