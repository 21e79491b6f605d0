# SPDX-License-Identifier: MIT
# Sourced by the benchmark scripts (bench.sh, pair_diff.sh, pair_cost.sh,
# panel_cost.sh): the one bench build, CMakePresets.json's "bench" preset (Release, the
# benchmarks, warnings as errors), in the folder the scripts share, and the
# software GL they measure. They run the program on a private X server
# through the build's x_run (tools/x_run.cpp).

# The bench build folder, the preset's build-bench/; it stands one level
# below the root, as the program finds its files through "../". Absolute,
# as the scripts run things from other folders.
glowfield_bench_dir() {
  echo "$PWD/build-bench"
}

# glowfield_bench_build DIR [-DVAR=VALUE...] [-- TARGET...]: configures DIR
# with the preset (and the cache entries given) and builds TARGETs, or
# everything, with the preset's jobs. Quiet unless it
# fails: then the log goes to standard error and it returns 1.
glowfield_bench_build() {
  local dir=$1 log
  shift
  local configure=() targets=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do
    configure+=("$1")
    shift
  done
  [ $# -gt 0 ] && shift
  while [ $# -gt 0 ]; do
    targets+=(--target "$1")
    shift
  done
  log=$(mktemp)
  if ! { cmake --preset bench -B "$dir" ${configure[@]+"${configure[@]}"} \
           && cmake --build --preset bench ${targets[@]+"${targets[@]}"}; } >"$log" 2>&1; then
    cat "$log" >&2
    rm -f "$log"
    echo "the bench build in $dir failed (log above)" >&2
    return 1
  fi
  rm -f "$log"
}

# glowfield_software_gl DRIVER RUNTIME_DIR: Mesa's software GL with DRIVER
# (llvmpipe, softpipe, or zink over lavapipe, which wants a runtime folder of
# its own: RUNTIME_DIR, made here with mode 0700).
glowfield_software_gl() {
  export LIBGL_ALWAYS_SOFTWARE=1
  if [ "$1" = zink ]; then
    export MESA_LOADER_DRIVER_OVERRIDE=zink XDG_RUNTIME_DIR=$2
    mkdir -p -m 700 "$2"
  else
    export GALLIUM_DRIVER=$1
  fi
}

# glowfield_per_frame COUNT NAME FRAMES: the instructions one frame costs,
# from COUNT NAME LAST, a count of a run that ends after frame LAST. A first
# run warms the shader cache (the caller's MESA_SHADER_CACHE_DIR), so that
# compiling counts in neither of the two that follow; they differ by FRAMES
# frames.
glowfield_per_frame() {
  local count=$1 name=$2 frames=$3 one many
  "$count" "$name" 1 >/dev/null
  one=$("$count" "$name" 1)
  many=$("$count" "$name" $((frames + 1)))
  echo $(((many - one) / frames))
}
