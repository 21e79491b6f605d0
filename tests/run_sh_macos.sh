#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# run.sh as macOS meets it, with stand-ins on the PATH: uname says Darwin,
# brew names a prefix of our own, and apt-get, dpkg-query and Xvfb leave a
# mark when called. With GLFW's, GLEW's or CMake's part missing, run.sh must
# print the brew command for exactly what is missing, exit non-zero, and
# install, build and start nothing.
#   bash tests/run_sh_macos.sh SOURCE_DIR
set -euo pipefail
src=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/bin" "$work/brew/include/GLFW" "$work/brew/include/GL" "$work/nocmake"
printf '#!/bin/sh\necho Darwin\n' >"$work/bin/uname"
printf '#!/bin/sh\necho "%s"\n' "$work/brew" >"$work/bin/brew"
for tool in apt-get dpkg-query Xvfb; do
  printf '#!/bin/sh\necho %s >>"%s"\nexit 1\n' "$tool" "$work/called" >"$work/bin/$tool"
done
printf '#!/bin/sh\necho cmake >>"%s"\nexit 1\n' "$work/called" >"$work/bin/cmake"
chmod +x "$work/bin/"*
# A PATH without cmake: the stand-ins but cmake, and what run.sh calls
# before it stops.
for tool in "$work"/bin/*; do
  [ "$(basename "$tool")" = cmake ] || ln -s "$tool" "$work/nocmake/"
done
for tool in dirname c++; do
  ln -s "$(command -v "$tool")" "$work/nocmake/$tool"
done

failures=0
# check NAME PATH EXPECTED HEADERS...: EXPECTED is the brew line run.sh
# must print with only HEADERS in the brew prefix.
check() {
  local name=$1 path=$2 expected=$3 h out status
  shift 3
  rm -f "$work/brew/include/GLFW/glfw3.h" "$work/brew/include/GL/glew.h" "$work/called"
  for h in "$@"; do
    touch "$work/brew/include/$h"
  done
  status=0
  out=$(cd "$src" && PATH=$path "$BASH" scripts/run.sh 2>&1 </dev/null) || status=$?
  if [ "$status" -eq 0 ]; then
    echo "FAIL $name: run.sh succeeded"; failures=$((failures + 1))
  fi
  if ! printf '%s\n' "$out" | grep -qx "  $expected"; then
    echo "FAIL $name: no line '  $expected' in:"; printf '%s\n' "$out"; failures=$((failures + 1))
  fi
  if [ -s "$work/called" ]; then
    echo "FAIL $name: run.sh called $(tr '\n' ' ' <"$work/called")"; failures=$((failures + 1))
  fi
}

check "nothing installed" "$work/nocmake" "brew install cmake glfw glew"
check "only GLFW" "$work/bin:/usr/bin:/bin" "brew install glew" GLFW/glfw3.h
check "only GLEW" "$work/bin:/usr/bin:/bin" "brew install glfw" GL/glew.h

[ "$failures" -eq 0 ] && echo "run.sh on macOS: names what is missing and stops, in all three cases"
exit "$((failures > 0))"
