#!/usr/bin/env bash
# Test: installs what is missing, builds with warnings as errors and runs
# every test with CTest under a usable display (a private Xvfb if needed),
# then builds and runs them all again with AddressSanitizer (leak check
# included) and UBSan, and finally fuzzes the OBJ reader.
#
# GLOWFIELD_JOBS sets how many compilers and tests run at once (default 2:
# every end-to-end scenario runs its own X server and a software renderer,
# and times what it sees).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh
jobs=${GLOWFIELD_JOBS:-2}

. scripts/xvfb.sh
glowfield_ensure_display

# Shaders compiled in tests go to a throw-away cache, never the user's.
MESA_SHADER_CACHE_DIR=$(mktemp -d)
export MESA_SHADER_CACHE_DIR

cmake -S . -B build -DGLOWFIELD_TESTS=ON -DGLOWFIELD_WERROR=ON
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

# The same tests, and the program that the end-to-end tests start, built
# with -fsanitize=address,undefined -fno-sanitize-recover: any report ends
# its process with a failure, which fails the test.
cmake -S . -B build-asan -DGLOWFIELD_TESTS=ON -DGLOWFIELD_WERROR=ON -DGLOWFIELD_SANITIZE=ON
cmake --build build-asan -j "$jobs"
(
  # Mesa's software driver, preloaded so that it stays mapped until exit:
  # glfwTerminate unloads it otherwise, and the blocks its globals held then
  # show as leaks from an unknown module (see tests/sanitizers.supp).
  # Preloads come before the sanitizer runtime, which must be told that
  # this is fine (apitrace's tracer, in the trace test, is preloaded too).
  dri=/usr/lib/$(gcc -print-multiarch)/dri/swrast_dri.so
  [ -f "$dri" ] || { echo "test: no Mesa software driver at $dri" >&2; exit 1; }
  export LD_PRELOAD=$dri
  export ASAN_OPTIONS=detect_leaks=1:check_initialization_order=1:strict_init_order=1:verify_asan_link_order=0
  export LSAN_OPTIONS=suppressions=$PWD/tests/sanitizers.supp:print_suppressions=0
  export UBSAN_OPTIONS=print_stacktrace=1
  ctest --test-dir build-asan --output-on-failure -j "$jobs"
)

# The OBJ reader's two fuzz targets (the plain one and the one that holds it
# to the stdio reference): replay their regressions, then fuzz for a minute
# each with a fixed seed (skipped without clang).
bash scripts/fuzz.sh
