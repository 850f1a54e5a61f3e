#!/bin/bash
# The public headers as a launcher's build sees them: each one compiles on its
# own, as C++11 with every warning an error, with the given compiler and with
# clang (a compiler other than the module's), given nothing but the include
# folder. They include only each other and the platform's <windows.h> and
# <stddef.h>, and every interface operation spells out its calling
# convention (VEXO_METHOD).
#   check-public-headers.sh INCLUDE_DIR CXX
set -u -o pipefail
include=$1
cxx=$2
status=0
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() { echo "public headers: $*"; status=1; }

compilers=("$cxx")
if clang++ --target=i686-w64-windows-gnu -fsyntax-only -x c++ /dev/null 2>/dev/null; then
  compilers+=("clang++ --target=i686-w64-windows-gnu")
else
  fail "clang++ for i686-w64-windows-gnu is missing (scripts/setup.sh installs it)"
fi

for header in "$include"/vexo/*.h; do
  name=$(basename "$header")
  printf '#include <vexo/%s>\n#include <vexo/%s>\n' "$name" "$name" > "$scratch/one.cpp"
  for compiler in "${compilers[@]}"; do
    if ! $compiler -std=c++11 -Wall -Wextra -pedantic -Werror -fsyntax-only -I "$include" "$scratch/one.cpp" \
         > "$scratch/errors" 2>&1; then
      fail "vexo/$name does not compile on its own with ${compiler%% *}:"
      head -5 "$scratch/errors"
    fi
  done
  while read -r line; do
    fail "vexo/$name:${line%%:*} includes what a host may not have: ${line#*:}"
  done < <(grep -n '^[[:space:]]*#[[:space:]]*include' "$header" |
           grep -v -E '#[[:space:]]*include[[:space:]]*(<windows\.h>|<stddef\.h>|"[A-Za-z]+\.h")')
  while read -r included; do
    [ -f "$include/vexo/$included" ] || fail "vexo/$name includes \"$included\", which is not a public header"
  done < <(grep '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$header" | sed 's/.*"\(.*\)".*/\1/')
  while read -r line; do
    fail "vexo/$name:${line%%:*} has no VEXO_METHOD: ${line#*:}"
  done < <(grep -n '^[[:space:]]*virtual[[:space:]]' "$header" | grep -v 'VEXO_METHOD')
done
[ $status -eq 0 ] && echo "public headers: $(ls "$include"/vexo/*.h | wc -l) headers compile on their own with: ${compilers[*]}"
exit $status
