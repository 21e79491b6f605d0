#!/usr/bin/env bash
# The one list of Debian packages that building, running, testing and
# benchmarking Glowfield need. Installs what is missing when run as root;
# otherwise names the exact apt-get command to run.
set -euo pipefail

PACKAGES=(
  # build
  cmake g++ make
  # the program's libraries: windowing, GL entry points, GL dispatch
  libglfw3-dev libglew-dev libgl-dev
  # tests: GoogleTest, GLM as the math oracle, tinyobjloader as the mesh oracle
  googletest libgtest-dev libglm-dev libtinyobjloader-dev
  # a display and a GL for tests and headless runs: Xvfb, Mesa's llvmpipe
  xvfb xauth libgl1-mesa-dri
  # end-to-end tests: find the window, send keys, take screenshots, trace GL
  xdotool imagemagick apitrace
  # tests on a second driver (zink over lavapipe, Vulkan) and the reference GLSL compiler
  mesa-vulkan-drivers glslang-tools
  # fuzzing and sanitizers: clang with its libFuzzer and sanitizer runtimes
  clang libclang-rt-14-dev
  # benchmarks: Google Benchmark and /usr/bin/time for peak memory
  libbenchmark-dev time
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
else
  echo "Missing packages. Install them with:" >&2
  echo "  sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
