#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# x_run as the scripts use it: the command runs on a private X server of the
# size asked for, with DISPLAY naming it and no Wayland; its exit status
# comes back; the server is gone once the command has ended.
#   bash tests/x_run_check.sh X_RUN
set -uo pipefail
x_run=$1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The command also names the server: the Xvfb beside it, x_run's child.
out=$(WAYLAND_DISPLAY=wayland-0 "$x_run" --screen 800x600x24 -- \
  sh -c 'echo "$DISPLAY"; echo "wayland=${WAYLAND_DISPLAY:-}"; echo "server=$(pgrep -P "$PPID" -x Xvfb)"
         xdotool getdisplaygeometry; exit 3')
status=$?
[ "$status" -eq 3 ] || fail "the command's status 3 came back as $status"
display=$(printf '%s\n' "$out" | sed -n 1p)
[[ "$display" =~ ^:[0-9]+$ ]] || fail "DISPLAY was '$display'"
printf '%s\n' "$out" | grep -qx 'wayland=' || fail "WAYLAND_DISPLAY reached the command: $out"
printf '%s\n' "$out" | grep -qx '800 600' || fail "the screen was not 800x600: $out"
# By its process, not its display: another server may take the number
# as soon as it is free.
server=$(printf '%s\n' "$out" | sed -n 's/^server=//p')
if [[ ! "$server" =~ ^[0-9]+$ ]]; then
  fail "no Xvfb beside the command: $out"
elif kill -0 "$server" 2>/dev/null; then
  fail "the server (process $server) is still up"
fi

"$x_run" -- true || fail "a command that succeeds made x_run fail"
"$x_run" -- no-such-command-here 2>/dev/null
[ $? -eq 127 ] || fail "a command that cannot start did not give 127"
"$x_run" 2>/dev/null
[ $? -eq 2 ] || fail "no command did not give the usage status 2"

[ "$failures" -eq 0 ] && echo "x_run: the command on a private server of its own, its status passed on"
exit "$((failures > 0))"
