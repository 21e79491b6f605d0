#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What the lighting lab's panel costs the CPU on Mesa's llvmpipe, as
# instructions per frame (the way scripts/pair_cost.sh counts a pair): the
# real program on a made-up clock (bench/frame_dump) under valgrind, once
# for one frame and once for eleven, with the panel closed and with it open
# from the start (GLOWFIELD_LAB_PANEL=open), its sections folded as F1
# first shows them.
#
#   bash scripts/panel_cost.sh [WIDTHxHEIGHT]
#
# The size defaults to 640x480, the window's own. Takes about a minute.
set -euo pipefail
cd "$(dirname "$0")/.."
size=${1:-640x480}
frames=10

bash scripts/deps.sh run headless bench
. scripts/lib/bench_build.sh
build=$(glowfield_bench_dir)
# Always brought up to date: the panel is this tree's.
glowfield_bench_build "$build" -- Glowfield frame_dump x_run

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# count PANEL LAST: the instructions of a run that ends after frame LAST.
count() {
  local panel=$1 last=$2 out=$work/$1.count.$2
  if ! (cd "$build" && GLOWFIELD_LAB_PANEL=$panel GLOWFIELD_DUMP_FRAMES=$last GLOWFIELD_DUMP_SIZE=$size \
          GLOWFIELD_DUMP_OUT="$work/$panel.frame" LD_PRELOAD=$build/bench/libframe_dump.so \
          timeout 600 valgrind --tool=cachegrind --cache-sim=no --cachegrind-out-file="$out" \
          "$build/Glowfield" </dev/null >"$out.log" 2>&1); then
    echo "panel_cost: the run with the panel $panel failed:" >&2
    tail -n 20 "$out.log" >&2
    return 1
  fi
  sed -n 's/^summary: *//p' "$out"
}

count_both() {
  glowfield_software_gl llvmpipe "$work/runtime"
  export LP_NUM_THREADS=2
  pids=()
  for panel in closed open; do
    (
      export MESA_SHADER_CACHE_DIR=$work/$panel.cache
      glowfield_per_frame count "$panel" "$frames" >"$work/$panel.per-frame"
    ) &
    pids+=($!)
  done
  failed=0
  for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
  exit "$failed"
}
export -f count_both count glowfield_software_gl glowfield_per_frame
export work build size frames
"$build/x_run" --screen 1920x1200x24 -- bash -c 'set -euo pipefail; count_both'

closed=$(cat "$work/closed.per-frame")
open=$(cat "$work/open.per-frame")
echo "instructions per $size frame on llvmpipe, frames 2 to $((frames + 1)) of a made-up clock"
awk -v c="$closed" -v o="$open" 'BEGIN {
  printf "  %-22s %10.1f M\n", "panel closed", c / 1e6
  printf "  %-22s %10.1f M %8.2fx\n", "panel open", o / 1e6, o / c
}'
