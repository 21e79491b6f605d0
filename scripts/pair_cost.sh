#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Counts the work that a shader pair costs the CPU on Mesa's llvmpipe, as
# instructions per frame, which unlike a frame rate does not depend on what
# else the machine runs: the real program draws on a made-up clock
# (bench/frame_dump) under valgrind's instruction counter, once for one
# frame and once for eleven, and the difference over ten is one frame's
# work, start-up and loading cancelled out. Three pairs, measured side by
# side: REV's pair, this tree's pair and the constant-colour pair of the
# benchmark (bench/constant.*), the floor that clearing, drawing the same
# triangles and presenting cost anyway.
#
#   bash scripts/pair_cost.sh [REV] [WIDTHxHEIGHT]
#
# REV defaults to HEAD, the size to 1920x1080. Takes about two minutes.
# Valgrind runs llvmpipe's code for the instruction set that valgrind
# offers (AVX2 at most), so the counts are those of such a machine; the
# full-HD frame rate follows them (see docs/benchmarks.md). Builds the
# benchmarks in build-bench/ (as scripts/bench.sh)
# when they are missing.
set -euo pipefail
cd "$(dirname "$0")/.."
rev=${1:-HEAD}
size=${2:-1920x1080}
frames=10

bash scripts/deps.sh run headless bench
. scripts/lib/bench_build.sh
build=$(glowfield_bench_dir)
if [ ! -x "$build/Glowfield" ] || [ ! -e "$build/bench/libframe_dump.so" ] || [ ! -x "$build/bench/shader_interface" ] \
   || [ ! -x "$build/x_run" ]; then
  glowfield_bench_build "$build" -- Glowfield frame_dump shader_interface x_run
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. scripts/lib/pair_tree.sh
glowfield_pair_tree "$work/old" "$rev:phong.vert" "$rev:phong.frag"
glowfield_pair_tree "$work/new" phong.vert phong.frag
glowfield_pair_tree "$work/constant" bench/constant.vert bench/constant.frag

# Which pair a tree holds, in messages.
label() { case $1 in old) echo "$rev's pair" ;; new) echo "this tree's pair" ;; *) echo "the constant pair" ;; esac; }

# count TREE LAST: the instructions of a run that ends after frame LAST.
count() {
  local tree=$1 last=$2 out=$work/$1/count.$2
  if ! (cd "$work/$tree/build" && GLOWFIELD_DUMP_FRAMES=$last GLOWFIELD_DUMP_SIZE=$size \
          GLOWFIELD_DUMP_OUT="$work/$tree/frame" LD_PRELOAD=$build/bench/libframe_dump.so \
          timeout 600 valgrind --tool=cachegrind --cache-sim=no --cachegrind-out-file="$out" \
          "$build/Glowfield" </dev/null >"$out.log" 2>&1); then
    echo "pair_cost: the run with $(label "$tree") failed:" >&2
    tail -n 20 "$out.log" >&2
    return 1
  fi
  sed -n 's/^summary: *//p' "$out"
}

# The three counts on a private X server with room for the full-HD window.
count_pairs() {
  glowfield_software_gl llvmpipe "$work/runtime"
  # The two llvmpipe threads of the full-HD benchmark; valgrind runs them
  # one at a time, which changes no count.
  export LP_NUM_THREADS=2
  # The program says nothing when its pair does not build and then draws
  # nothing: a count, but of an empty scene.
  for tree in old new constant; do
    if ! MESA_SHADER_CACHE_DIR=$work/interface-cache \
         "$build/bench/shader_interface" "$work/$tree/phong.vert" "$work/$tree/phong.frag" >/dev/null; then
      echo "pair_cost: $(label "$tree") does not build" >&2
      exit 1
    fi
  done
  pids=()
  for tree in old new constant; do
    (
      # Each tree its own shader cache.
      export MESA_SHADER_CACHE_DIR=$work/$tree/cache
      glowfield_per_frame count "$tree" "$frames" >"$work/$tree/per-frame"
    ) &
    pids+=($!)
  done
  # All three finish before the work folder goes, even when one fails.
  failed=0
  for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
  exit "$failed"
}
export -f count_pairs count label glowfield_software_gl glowfield_per_frame
export work build size frames rev
"$build/x_run" --screen 1920x1200x24 -- bash -c 'set -euo pipefail; count_pairs'

mega() { awk -v n="$1" 'BEGIN { printf "%.1f M", n / 1e6 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2fx", a / b }'; }
old=$(cat "$work/old/per-frame")
new=$(cat "$work/new/per-frame")
constant=$(cat "$work/constant/per-frame")
echo "instructions per $size frame on llvmpipe, frames 2 to $((frames + 1)) of a made-up clock"
printf '  %-22s %12s %8s\n' "$(label old)" "$(mega "$old")" "$(ratio "$old" "$new")"
printf '  %-22s %12s %8s\n' "$(label new)" "$(mega "$new")" "1.00x"
printf '  %-22s %12s %8s\n' "$(label constant)" "$(mega "$constant")" "$(ratio "$constant" "$new")"
