#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Benchmarks: installs what is missing, builds the benchmarks of bench/ in
# Release in build-bench/, runs them all and prints one table on standard
# output (progress goes to standard error): a header, then the rows that
# each benchmark program measures and prints itself (obj_reader table,
# program_table, math_bench table). Nothing here asserts a time; the
# targets are printed beside the figures.
#
#   1. the OBJ reader on a large generated sphere and on models/sphere.obj,
#      each load in a fresh process, against tinyobjloader, fast_obj (when
#      GLOWFIELD_BENCH_FASTOBJ names its folder) and a read+memchr floor, all
#      on the same core; and on models/sphere.obj loaded over and over in
#      one process, a process per reader
#   2. the real program's frame rate under a private Xvfb with Mesa's
#      llvmpipe, with phong.vert/phong.frag and with a constant-colour pair
#      of the same interface (bench/constant.*): at its own 640x480 on every
#      core, and resized to 1920x1080 on two pinned cores with two llvmpipe
#      threads, what a user without a working GPU driver gets
#   3. the time from exec to the first buffer swap, against a bare window
#   4. vmath against GLM (Google Benchmark)
#
# Contenders run interleaved, several times each, and the medians are shown:
# these machines are shared and noisy. Compare ratios within one run, not
# figures across runs.
#
#   bash scripts/bench.sh reader
#       runs and prints part 1 only (half a minute).
#
# Knobs (docs/knobs.md): GLOWFIELD_BENCH_FASTOBJ (a folder with fast_obj.c
# and fast_obj.h, not part of the project), GLOWFIELD_BENCH_DRIVER
# (llvmpipe, or zink for GL over lavapipe), GLOWFIELD_BENCH_READER_CPU (the
# one core of the reader rows, 2) and GLOWFIELD_BENCH_HD_CPUS (the two cores
# of the full-HD rows, 0,1). The build is the bench preset's, build-bench/.
set -euo pipefail
cd "$(dirname "$0")/.."

only_reader=0
case "${1:-}" in
  "") ;;
  reader) only_reader=1 ;;
  *) echo "usage: bash scripts/bench.sh [reader]" >&2; exit 2 ;;
esac

# The rounds are the programs' own (obj_reader, program_table, math_bench).
hd_cpus=${GLOWFIELD_BENCH_HD_CPUS:-0,1}
driver=${GLOWFIELD_BENCH_DRIVER:-llvmpipe}
case "$driver" in llvmpipe | zink) ;; *) echo "bench: GLOWFIELD_BENCH_DRIVER is llvmpipe or zink" >&2; exit 2 ;; esac
reader_cpu=${GLOWFIELD_BENCH_READER_CPU:-2}
fastobj=${GLOWFIELD_BENCH_FASTOBJ:-}
if [ -n "$fastobj" ]; then
  if [ ! -f "$fastobj/fast_obj.c" ] || [ ! -f "$fastobj/fast_obj.h" ]; then
    echo "bench: GLOWFIELD_BENCH_FASTOBJ=$fastobj holds no fast_obj.c and fast_obj.h" >&2
    exit 2
  fi
  fastobj=$(cd "$fastobj" && pwd)
fi

say() { echo "bench: $*" >&2; }

bash scripts/deps.sh run headless bench

. scripts/lib/bench_build.sh
build=$(glowfield_bench_dir)
bin=$build/bench
say "building in $build (Release)"
if [ "$only_reader" = 1 ]; then targets=(obj_reader make_big_obj); else targets=(); fi
glowfield_bench_build "$build" "-DGLOWFIELD_BENCH_FASTOBJ=$fastobj" -- ${targets[@]+"${targets[@]}"}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
load_before=$(cut -d' ' -f1 /proc/loadavg)

# ---------------------------------------------------------------- OBJ reader

say "writing the large sphere"
big=$work/sphere.obj
triangles=$("$bin/make_big_obj" "$big")
big_bytes=$(stat -c %s "$big")

# Every reader runs on the same core, where there is taskset; obj_reader
# runs them all, each load in a process of its own, and prints their rows.
cpu=-1
if command -v taskset >/dev/null 2>&1 && taskset -c "$reader_cpu" true 2>/dev/null; then
  cpu=$reader_cpu
fi
"$bin/obj_reader" table "$cpu" "$big" models/sphere.obj >"$work/reader.table"

if [ "$only_reader" = 0 ]; then

# ---------------------------------------------------------------- the real program

# The constant pair's tree, run by the same binary.
const_tree=$work/constant-tree
. scripts/lib/pair_tree.sh
glowfield_pair_tree "$const_tree" bench/constant.vert bench/constant.frag

# The program's rows (program_table), on a private X server with room for
# the full-HD window (x_run), even on a desktop, so that the figures are
# llvmpipe's. Its first line is the header's GL line.
program_rows() {
  glowfield_software_gl "$driver" "$work/runtime"
  # One cache for every run, warmed by program_table, never the user's.
  export MESA_SHADER_CACHE_DIR=$work/shader-cache
  "$bin/program_table" "$build" "$const_tree/build" "$hd_cpus" "$work" >"$work/program.table"
}
export -f program_rows glowfield_software_gl
export driver work bin build const_tree hd_cpus
"$build/x_run" --screen 1920x1200x24 -- bash -c 'set -euo pipefail; program_rows'

# ---------------------------------------------------------------- math

say "vmath against GLM"
"$bin/math_bench" table >"$work/math.table"
fi

# ---------------------------------------------------------------- the table

row() { printf '%-36s %-15s %15s %9s   %s\n' "$@"; }

echo
compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")
echo "Glowfield benchmarks: Release, $("$compiler" --version | head -n1), $(nproc) cores"
if [ "$only_reader" = 0 ]; then head -n1 "$work/program.table"; fi
echo "Load average $load_before at the start, $(cut -d' ' -f1 /proc/loadavg) at the end"
echo "Medians; ratios and differences to the group's second line are medians over the rounds"
echo
row "Benchmark" "Contender" "Value" "Ratio" "Target"
row "------------------------------------" "---------------" "---------------" "---------" "------------------"
cat "$work/reader.table"
if [ "$only_reader" = 0 ]; then
  tail -n +2 "$work/program.table"
  cat "$work/math.table"
fi
echo
echo "Large sphere: $triangles triangles, $big_bytes bytes; loadOBJ's output to /dev/null; peak RSS by getrusage."
if [ -z "$fastobj" ]; then
  echo "No fast_obj rows: GLOWFIELD_BENCH_FASTOBJ=DIR (a folder with fast_obj.c and fast_obj.h) adds them."
fi
