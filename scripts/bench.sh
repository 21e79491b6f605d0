#!/usr/bin/env bash
# Benchmarks: installs what is missing, builds the benchmarks of bench/ in
# Release in build-bench/, runs them all and prints one table on standard
# output (progress goes to standard error). Nothing here asserts a time; the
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

# Rounds: frame-rate runs per shader pair and the length of one (of which
# the first half second is not counted), start-up runs. The reader's are
# obj_reader's own.
frame_runs=5
frame_seconds=3
frame_warmup=0.5
hd_size=1920x1080
hd_cpus=${GLOWFIELD_BENCH_HD_CPUS:-0,1}
driver=${GLOWFIELD_BENCH_DRIVER:-llvmpipe}
case "$driver" in llvmpipe | zink) ;; *) echo "bench: GLOWFIELD_BENCH_DRIVER is llvmpipe or zink" >&2; exit 2 ;; esac
startup_runs=7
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

# The median of the numbers on standard input, one per line.
median() {
  sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "nan";
                   else if (NR % 2) print v[(NR + 1) / 2];
                   else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
calc() { awk "BEGIN { printf \"$1\", $2 }"; }
# paired EXPR A B: the median over the rounds of EXPR, an awk expression of
# $1 (line k of file A) and $2 (line k of file B). The two contenders of one
# round ran back to back under about the same load, so this is steadier than
# a ratio of medians.
paired() { paste -d' ' "$2" "$3" | awk "{ print $1 }" | median; }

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

# The program's groups, on a private X server with room for the full-HD
# window (x_run), even on a desktop, so that the figures are llvmpipe's.
program_groups() {
  glowfield_software_gl "$driver" "$work/runtime"
  # One cache for every run, warmed below, never the user's.
  export MESA_SHADER_CACHE_DIR=$work/shader-cache
  probe=$bin/libswap_probe.so

  "$bin/shader_interface" phong.vert phong.frag >"$work/interface.phong"
  "$bin/shader_interface" bench/constant.vert bench/constant.frag >"$work/interface.constant"

  # run_probed DIR OUT SECONDS PROGRAM: PROGRAM from DIR with the probe,
  # closed SECONDS after its first frame; prefixed with the command in the
  # array "launch" (none unless set).
  launch=()
  run_probed() {
    local dir=$1 out=$2 seconds=$3 program=$4
    rm -f "$out"
    if ! (cd "$dir" && GLOWFIELD_BENCH_OUT=$out GLOWFIELD_BENCH_SECONDS=$seconds \
            GLOWFIELD_BENCH_WARMUP=$frame_warmup \
            LD_PRELOAD=$probe timeout 60 ${launch[@]+"${launch[@]}"} "$bin/exec_stamped" "$program" \
            </dev/null >"$out.log" 2>&1) || [ ! -s "$out" ]; then
      echo "bench: $program in $dir did not run to its end:" >&2
      cat "$out.log" >&2
      exit 1
    fi
  }

  say "warming the shader cache"
  run_probed "$build" "$work/warm" 0 ./Glowfield
  grep -m1 '^Renderer:' "$work/warm.log" | sed 's/^Renderer: //' >"$work/renderer"
  run_probed "$const_tree/build" "$work/warm" 0 "$build/Glowfield"
  run_probed "$build" "$work/warm" 0 "$bin/bare_window"

  # frame_rounds SUFFIX SIZE: the frame-rate rounds, appending to
  # fps.*SUFFIX; checks that the window had that SIZE.
  frame_rounds() {
    local suffix=$1 want=$2 size
    for ((r = 0; r < frame_runs; r++)); do
      say "frame rate at $want, round $((r + 1)) of $frame_runs"
      if ((r % 2 == 0)); then order="phong constant"; else order="constant phong"; fi
      for pair in $order; do
        if [ "$pair" = phong ]; then
          run_probed "$build" "$work/frames" "$frame_seconds" ./Glowfield
        else
          run_probed "$const_tree/build" "$work/frames" "$frame_seconds" "$build/Glowfield"
        fi
        size=$(sed -n 's/^size=//p' "$work/frames")
        if [ "$size" != "$want" ]; then
          say "the window was $size, not $want"
          exit 1
        fi
        sed -n 's/^fps=//p' "$work/frames" >>"$work/fps.$pair$suffix"
        say "  $pair: $(sed -n 's/^fps=//p' "$work/frames") fps"
      done
    done
  }
  frame_rounds "" 640x480
  # Full HD on two cores: the probe resizes the window at its first frame.
  launch=(env LP_NUM_THREADS=2 GLOWFIELD_BENCH_SIZE=$hd_size taskset -c "$hd_cpus")
  frame_rounds .hd "$hd_size"
  launch=()

  say "start-up, $startup_runs rounds"
  for ((r = 0; r < startup_runs; r++)); do
    if ((r % 2 == 0)); then order="glowfield bare"; else order="bare glowfield"; fi
    for who in $order; do
      if [ "$who" = glowfield ]; then
        run_probed "$build" "$work/start" 0 ./Glowfield
      else
        run_probed "$build" "$work/start" 0 "$bin/bare_window"
      fi
      sed -n 's/^startup_ms=//p' "$work/start" >>"$work/startup.$who"
    done
  done
}
export -f program_groups say glowfield_software_gl
export driver work bin build const_tree frame_warmup frame_runs frame_seconds hd_size hd_cpus startup_runs
"$build/x_run" --screen 1920x1200x24 -- bash -c 'set -euo pipefail; program_groups'

fps_phong=$(median <"$work/fps.phong")
fps_constant=$(median <"$work/fps.constant")
start_glowfield=$(median <"$work/startup.glowfield")
start_bare=$(median <"$work/startup.bare")
fps_ratio=$(paired '$1 / $2' "$work/fps.phong" "$work/fps.constant")
fps_phong_hd=$(median <"$work/fps.phong.hd")
fps_constant_hd=$(median <"$work/fps.constant.hd")
fps_ratio_hd=$(paired '$1 / $2' "$work/fps.phong.hd" "$work/fps.constant.hd")
start_extra=$(paired '$1 - $2' "$work/startup.glowfield" "$work/startup.bare")

# ---------------------------------------------------------------- math

say "vmath against GLM"
"$bin/math_bench" --benchmark_format=csv --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true --benchmark_enable_random_interleaving=true \
  --benchmark_min_time=0.1 >"$work/math.csv" 2>/dev/null
# "name_median" rows: cpu_time in ns.
math_ns() {
  awk -F, -v want="\"$1_median\"" '$1 == want { print $4 }' "$work/math.csv"
}
fi

# ---------------------------------------------------------------- the table

threads=${LP_NUM_THREADS:-"unset (llvmpipe: one thread per core)"}
met() { if awk "BEGIN { exit !($1) }"; then echo "met"; else echo "NOT met"; fi; }
row() { printf '%-36s %-15s %15s %9s   %s\n' "$@"; }

echo
compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")
echo "Glowfield benchmarks: Release, $("$compiler" --version | head -n1), $(nproc) cores"
if [ "$only_reader" = 0 ]; then echo "GL: $(cat "$work/renderer"), LP_NUM_THREADS $threads"; fi
echo "Load average $load_before at the start, $(cut -d' ' -f1 /proc/loadavg) at the end"
echo "Medians; ratios and differences to the group's second line are medians over the rounds"
echo
row "Benchmark" "Contender" "Value" "Ratio" "Target"
row "------------------------------------" "---------------" "---------------" "---------" "------------------"

cat "$work/reader.table"

if [ "$only_reader" = 0 ]; then
row "Frame rate, 640x480, $frame_runs x $(calc '%g' "$frame_seconds - $frame_warmup") s" "Phong pair" \
  "$(calc '%.1f' "$fps_phong") fps" "$(calc '%.2fx' "$fps_ratio")" \
  ">= 0.6x: $(met "$fps_ratio >= 0.6")"
row "  names active: $(cut -d' ' -f1 "$work/interface.phong"), $(cut -d' ' -f1 "$work/interface.constant")" \
  "constant pair" "$(calc '%.1f' "$fps_constant") fps" "1.00x" ""
row "Frame rate, $hd_size, $frame_runs x $(calc '%g' "$frame_seconds - $frame_warmup") s" "Phong pair" \
  "$(calc '%.1f' "$fps_phong_hd") fps" "$(calc '%.2fx' "$fps_ratio_hd")" \
  ">= 60 fps: $(met "$fps_phong_hd >= 60")"
row "  2 cores ($hd_cpus), LP_NUM_THREADS 2" "constant pair" "$(calc '%.1f' "$fps_constant_hd") fps" "1.00x" \
  ">= 0.45x: $(met "$fps_ratio_hd >= 0.45")"

row "Start-up to first swap, $startup_runs runs" "Glowfield" "$(calc '%.0f' "$start_glowfield") ms" \
  "$(calc '%+.0f ms' "$start_extra")" \
  "<= +60 ms: $(met "$start_extra <= 60")"
row "  warm shader cache" "bare window" "$(calc '%.0f' "$start_bare") ms" "" ""

for op in product inverse rotate lookat; do
  ours=$(math_ns "$op/vmath")
  glm=$(math_ns "$op/glm")
  case $op in
    product) target="<= 1x: $(met "$ours <= $glm")" ;;
    inverse) target="<= 2x: $(met "$ours <= 2 * $glm")" ;;
    *) target="" ;;
  esac
  row "mat4 $op, per op" "vmath" "$(calc '%.2f' "$ours") ns" "$(calc '%.2fx' "$ours / $glm")" "$target"
  row "" "GLM" "$(calc '%.2f' "$glm") ns" "1.00x" ""
done
fi

# What would make the figures above meaningless (obj_reader warns of its own).
if [ "$only_reader" = 0 ]; then
  for pair in phong constant; do
    if ! grep -q '^12/12' "$work/interface.$pair"; then
      echo
      echo "WARNING: the $pair pair lacks names: $(cat "$work/interface.$pair")"
    fi
  done
fi
echo
echo "Large sphere: $triangles triangles, $big_bytes bytes; loadOBJ's output to /dev/null; peak RSS by getrusage."
if [ -z "$fastobj" ]; then
  echo "No fast_obj rows: GLOWFIELD_BENCH_FASTOBJ=DIR (a folder with fast_obj.c and fast_obj.h) adds them."
fi
