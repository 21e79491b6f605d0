#!/usr/bin/env bash
# Test: installs what is missing, builds with warnings as errors and runs
# every test with CTest on a private Xvfb with Mesa's software renderer,
# builds the program against libc++ and runs its start-up and picture
# scenarios, then builds and runs every test again with AddressSanitizer
# (leak check included) and UBSan, and finally fuzzes the OBJ reader.
#
#   bash scripts/test.sh           everything
#   bash scripts/test.sh --quick   the plain build's tests but the slow ones
#                                  (CTest label "slow": the soak and the stall)
#
# GLOWFIELD_JOBS sets how many compilers and tests run at once (default 2:
# every end-to-end scenario runs its own X server and a software renderer,
# and times what it sees). GLOWFIELD_TEST_DISPLAY=1 runs the tests on your
# own $DISPLAY and GL driver instead, on purpose: results and sanitizer
# reports then depend on that machine.
set -euo pipefail
cd "$(dirname "$0")/.."

quick=
case "${1:-}" in
  "") ;;
  --quick) quick=1 ;;
  *) echo "usage: bash scripts/test.sh [--quick]" >&2; exit 2 ;;
esac

if [ -n "$quick" ]; then
  bash scripts/deps.sh run headless test
else
  bash scripts/deps.sh run headless test fuzz libcxx
fi
jobs=${GLOWFIELD_JOBS:-2}

. scripts/xvfb.sh

# Everything the tests write outside the build folders goes in here, and
# goes when the command ends; scratch folders of failed end-to-end
# scenarios are moved to build*/failed-tests/ first.
work=$(mktemp -d)
keep_failed() {
  local d
  for d in "$work"/tmp/glowfield-e2e-*; do
    [ -d "$d" ] || continue
    mkdir -p "$1/failed-tests"
    mv "$d" "$1/failed-tests/" && echo "test: kept $1/failed-tests/$(basename "$d")" >&2
  done
}
glowfield_at_exit 'rm -rf "$work"'

# The environment a desktop session gives a program: its own runtime
# folder, mode 0700 (GLFW 3.4 looks for Wayland there and complains on
# standard error without one). Shaders compile into a throw-away cache,
# never the user's.
mkdir -m 700 "$work/runtime"
mkdir "$work/tmp" "$work/shader-cache"
export XDG_RUNTIME_DIR=$work/runtime TMPDIR=$work/tmp MESA_SHADER_CACHE_DIR=$work/shader-cache

if [ "${GLOWFIELD_TEST_DISPLAY:-}" = 1 ]; then
  echo "test: on your display ${DISPLAY:-(none)} and GL driver, as GLOWFIELD_TEST_DISPLAY=1 asks" >&2
  glowfield_display_usable || { echo "test: DISPLAY=${DISPLAY:-} is not usable" >&2; exit 1; }
else
  # The same X server and GL everywhere: a private Xvfb and llvmpipe, not
  # the desktop's display, compositor or GPU.
  unset DISPLAY WAYLAND_DISPLAY
  export LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=llvmpipe
  glowfield_ensure_display
fi

cmake -S . -B build -DGLOWFIELD_TESTS=ON -DGLOWFIELD_WERROR=ON
cmake --build build -j "$jobs"
if [ -n "$quick" ]; then
  ctest --test-dir build --output-on-failure -j "$jobs" -LE slow || { keep_failed build; exit 1; }
  exit 0
fi
ctest --test-dir build --output-on-failure -j "$jobs" || { keep_failed build; exit 1; }

# The program again with clang and LLVM's libc++, the C++ library of macOS
# and Emscripten, whose strtof path the reader takes there: every product
# source compiles against it, and that program starts and draws as the
# other one does.
cmake -S . -B build-libcxx -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS=-stdlib=libc++ -DGLOWFIELD_WERROR=ON
cmake --build build-libcxx -j "$jobs" --target Glowfield
for tool in tools/*.cpp; do
  clang++ -std=c++17 -stdlib=libc++ -Wall -Wextra -Werror -I. -fsyntax-only "$tool"
done
GLOWFIELD_E2E_BUILD_DIR=$PWD/build-libcxx build/tests/test_e2e --gtest_filter='E2eStartup.*:E2ePicture.*' \
  || { keep_failed build-libcxx; exit 1; }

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
) || { keep_failed build-asan; exit 1; }

# The OBJ reader's fuzz targets (the plain one, and the one that holds it
# to the stdio reference on its usual and its portable paths): replay their
# regressions, then fuzz for a minute each with a fixed seed (skipped
# without clang).
bash scripts/fuzz.sh
