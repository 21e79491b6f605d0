#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Compares the picture that this tree's phong.vert/phong.frag draw with the
# one of another revision's pair: the real program runs with each pair on a
# private Xvfb with Mesa's llvmpipe, on a made-up clock (bench/frame_dump),
# and saves the same frames, that is the same animation states; ImageMagick
# gives the largest difference of any channel of any pixel, in levels of 255,
# and how many pixels differ at all.
#
#   bash scripts/pair_diff.sh [REV] [WIDTHxHEIGHT]
#
# REV defaults to HEAD, the size to 1920x1080. GLOWFIELD_DIFF_DRIVER runs
# both on softpipe or on zink instead of llvmpipe. Builds the benchmarks in
# build-bench/ (as scripts/bench.sh) when they are
# missing. The frames are kept in GLOWFIELD_DIFF_KEEP if that names a folder.
set -euo pipefail
cd "$(dirname "$0")/.."
rev=${1:-HEAD}
size=${2:-1920x1080}
driver=${GLOWFIELD_DIFF_DRIVER:-llvmpipe}
# Start, under way, at the cube's turn and the sphere's top, long after.
frames=1,23,40,177
# softpipe takes minutes, not seconds, for the 177 frames at full HD.
limit=120
[ "$driver" != softpipe ] || limit=1500

. scripts/lib/bench_build.sh
build=$(glowfield_bench_dir)
if [ ! -x "$build/Glowfield" ] || [ ! -e "$build/bench/libframe_dump.so" ] || [ ! -x "$build/x_run" ]; then
  bash scripts/deps.sh run headless bench
  glowfield_bench_build "$build" -- Glowfield frame_dump x_run
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. scripts/lib/pair_tree.sh
glowfield_pair_tree "$work/old" "$rev:phong.vert" "$rev:phong.frag"
glowfield_pair_tree "$work/new" phong.vert phong.frag

# Both runs on a private X server with room for the full-HD window.
dump_frames() {
  export MESA_SHADER_CACHE_DIR=$work/cache MESA_DEBUG=1
  glowfield_software_gl "$driver" "$work/runtime"
  for tree in old new; do
    if ! (cd "$work/$tree/build" && GLOWFIELD_DUMP_FRAMES=$frames GLOWFIELD_DUMP_SIZE=$size \
            GLOWFIELD_DUMP_OUT="$work/$tree/frame" LD_PRELOAD=$build/bench/libframe_dump.so \
            timeout "$limit" "$build/Glowfield" </dev/null >"$work/$tree.log" 2>&1); then
      echo "pair_diff: the $tree pair's run failed:" >&2
      cat "$work/$tree.log" >&2
      exit 1
    fi
    if grep -qi 'error' "$work/$tree.log"; then
      echo "pair_diff: the $tree pair's run reported errors:" >&2
      grep -i 'error' "$work/$tree.log" >&2
      exit 1
    fi
  done
}
export -f dump_frames glowfield_software_gl
export work driver frames size build limit
"$build/x_run" --screen 1920x1200x24 -- bash -c 'set -euo pipefail; dump_frames'

echo "phong pair of the tree against $rev's on $driver, $size, frames $frames"
worst=0
for f in ${frames//,/ }; do
  a=$work/old/frame$f.ppm b=$work/new/frame$f.ppm
  # compare prints its metric on standard error and exits 1 when the
  # pictures differ.
  pae=$(/usr/bin/compare -metric PAE "$a" "$b" null: 2>&1 || true)
  ae=$(/usr/bin/compare -metric AE "$a" "$b" null: 2>&1 || true)
  levels=$(awk -v v="$pae" 'BEGIN { split(v, p, "[()]"); printf "%.0f", p[2] * 255 }')
  echo "  frame $f: largest difference $levels/255, $ae pixels differ"
  ((levels > worst)) && worst=$levels
done
echo "largest difference over all frames: $worst/255"
if [ -n "${GLOWFIELD_DIFF_KEEP:-}" ]; then
  mkdir -p "$GLOWFIELD_DIFF_KEEP"
  for tree in old new; do
    for f in "$work/$tree"/frame*.ppm; do cp "$f" "$GLOWFIELD_DIFF_KEEP/$tree-$(basename "$f")"; done
  done
fi
