#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The screenshot program as scripts/screenshot.sh runs it. From the real
# build: a 640x480 PNG, an animation of five frames and four more for each
# light whose key it presses (as many as it says it pressed), and the two
# paths as its last two lines. With a program that ends at once: exit 1, the failed step
# named, the program's output shown, no picture. Either way nothing it
# started outlives it (each run is a session of its own, checked after).
#   bash tests/screenshot_check.sh SCREENSHOT BUILD_DIR
set -euo pipefail
shot=$1
build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
failed() { echo "FAIL: $*"; failures=$((failures + 1)); }

# run NAME ARGS...: the program in a session of its own; its status in
# $status, its output in $work/NAME.out and .err; then whatever of that
# session still runs.
run() {
  local name=$1 sid left
  shift
  status=0
  setsid bash -c 'echo $$ >"$0"; exec "$@"' "$work/$name.sid" "$shot" "$@" \
    >"$work/$name.out" 2>"$work/$name.err" </dev/null || status=$?
  sid=$(cat "$work/$name.sid")
  sleep 0.5
  left=$(ps -e -o sid=,pid=,args= | awk -v s="$sid" '$1 == s' || true)
  [ -z "$left" ] || failed "$name: left running: $left"
}

run real "$build" "$work/real.png" "$work/real.gif"
[ "$status" -eq 0 ] || { failed "real: status $status"; cat "$work/real.err"; }
[ "$(tail -n 2 "$work/real.out" | xargs)" = "$work/real.png $work/real.gif" ] \
  || failed "real: the last two lines are not the paths: $(cat "$work/real.out")"
size=$(/usr/bin/identify -format '%wx%h' "$work/real.png" 2>&1 || true)
[ "$size" = 640x480 ] || failed "real: the picture is $size, not 640x480"
frames=$(/usr/bin/identify "$work/real.gif" 2>/dev/null | wc -l)
said=$(sed -n 's/^screenshot: the keys of \([0-9]*\) lights: \([0-9]*\) frames over .*/\1 \2/p' "$work/real.err")
read -r lights stated <<<"${said:-0 0}"
[ "$lights" -gt 0 ] || failed "real: it does not say how many lights it switched: $(cat "$work/real.err")"
[ "$stated" -eq $((5 + 4 * lights)) ] || failed "real: $stated frames for $lights lights, not $((5 + 4 * lights))"
[ "$frames" -eq "$stated" ] || failed "real: the animation has $frames frames, not the $stated it took"

mkdir "$work/broken"
printf '#!/bin/sh\necho "cannot open ../models/cube.obj" >&2\nexit 3\n' >"$work/broken/Glowfield"
chmod +x "$work/broken/Glowfield"
run broken "$work/broken" "$work/broken.png" "$work/broken.gif"
[ "$status" -eq 1 ] || failed "broken: status $status, not 1"
grep -q '^screenshot: no visible window named Glowfield' "$work/broken.err" \
  || failed "broken: the failed step is not named: $(cat "$work/broken.err")"
grep -q 'Glowfield exited early (status 3)' "$work/broken.err" && grep -q 'cannot open ../models/cube.obj' "$work/broken.err" \
  || failed "broken: the program's end and output are not shown: $(cat "$work/broken.err")"
[ ! -e "$work/broken.png" ] && [ ! -e "$work/broken.gif" ] || failed "broken: a picture was written"

[ "$failures" -eq 0 ] && echo "screenshot: the pictures from the real build; a named failure, and nothing left running, from a broken one"
exit "$((failures > 0))"
