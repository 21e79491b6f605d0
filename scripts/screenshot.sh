#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Pictures of the real program: builds it and the screenshot program, which
# runs it from build/ on a private Xvfb, photographs the moving scene (a PNG),
# then films it while each light is switched off and on again, one after
# another, by its key (an animated GIF), and closes it with Esc. The last
# two lines of its output are the two files' paths. scripts/run.sh runs it
# when there is no display.
# Usage: bash scripts/screenshot.sh [PICTURE.png [ANIMATION.gif]], by default
# glowfield.png and glowfield.gif in the build directory (the README's are
# docs/glowfield.png and docs/glowfield.gif: name them to renew those);
# GLOWFIELD_BUILD_DIR picks another build directory one level below the root
# (default build).
# bash scripts/screenshot.sh --lab [FOLDER]: the lighting lab's pictures
# instead, lab-*.png in FOLDER (default the build directory; docs/lab.md's
# are in docs/).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${GLOWFIELD_BUILD_DIR:-build}
lab=
if [ "${1:-}" = --lab ]; then
  lab=${2:-$build}
  case "$lab" in /*) ;; *) lab="$root/$lab" ;; esac
  set --
fi
png=${1:-$build/glowfield.png}
gif=${2:-$build/glowfield.gif}
case "$png" in /*) ;; *) png="$root/$png" ;; esac
case "$gif" in /*) ;; *) gif="$root/$gif" ;; esac

say() { echo "screenshot: $*" >&2; }

bash scripts/deps.sh run headless
log=$(mktemp)
if ! { cmake -S . -B "$build" && cmake --build "$build" -j "$(nproc)" --target Glowfield screenshot; } >"$log" 2>&1; then
  cat "$log" >&2
  rm -f "$log"
  say "the build failed"
  exit 1
fi
rm -f "$log"

# The program on an X server of its own, never the user's desktop: the
# screenshot program (tools/screenshot.cpp) drives it as the end-to-end
# tests do, and stops the server and the program however it ends. Its
# scratch folder goes with this script, even when it is interrupted.
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
if [ -n "$lab" ]; then
  TMPDIR=$tmp "$build/screenshot" --lab "$build" "$lab"
else
  TMPDIR=$tmp "$build/screenshot" "$build" "$png" "$gif"
fi
