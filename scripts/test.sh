#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Test: installs what is missing, then runs the workflows of CMakePresets.json:
# builds with warnings as errors and runs every test with CTest, builds the
# program against libc++ and runs its start-up and picture scenarios, then
# builds and runs every test again with AddressSanitizer (leak check
# included) and UBSan, and finally fuzzes the OBJ reader. The tests set up
# what they run in themselves (tests/CMakeLists.txt, tests/gl_window.h): a
# private Xvfb with Mesa's software renderer, and private runtime, temporary
# and shader-cache folders, so `ctest --preset quick` from any shell runs
# them the same way.
#
#   bash scripts/test.sh           everything (workflows default and asan)
#   bash scripts/test.sh --quick   the plain build's tests but the slow ones
#                                  (CTest label "slow": the soak and the stall;
#                                  workflow quick)
#
# Builds and tests run 2 at a time (every end-to-end scenario runs its own X
# server and a software renderer, and times what it sees); GLOWFIELD_JOBS
# sets another number. GLOWFIELD_TEST_DISPLAY=1 runs the GL tests on your own
# $DISPLAY and GL driver instead, on purpose: results and sanitizer reports
# then depend on that machine.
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

if [ "${GLOWFIELD_TEST_DISPLAY:-}" = 1 ]; then
  echo "test: the GL tests on your display ${DISPLAY:-(none)} and GL driver, as GLOWFIELD_TEST_DISPLAY=1 asks" >&2
fi

# workflow NAME CONFIGURE TEST: the workflow preset NAME, which configures
# and builds with the presets CONFIGURE and tests with TEST. cmake --workflow
# takes no -j, so with GLOWFIELD_JOBS its steps run one by one.
workflow() {
  if [ -z "${GLOWFIELD_JOBS:-}" ]; then
    cmake --workflow --preset "$1"
  else
    cmake --preset "$2"
    cmake --build --preset "$2" -j "$GLOWFIELD_JOBS"
    ctest --preset "$3" -j "$GLOWFIELD_JOBS"
  fi
}

if [ -n "$quick" ]; then
  workflow quick default quick
  exit 0
fi
workflow default default all

# The program again with clang and LLVM's libc++, the C++ library of macOS
# and Emscripten, whose strtof path the reader takes there: every product
# source and every tool compiles against it, and that program starts and
# draws as the other one does (the presets libcxx).
cmake --preset libcxx
cmake --build --preset libcxx ${GLOWFIELD_JOBS:+-j "$GLOWFIELD_JOBS"}
ctest --preset libcxx ${GLOWFIELD_JOBS:+-j "$GLOWFIELD_JOBS"}

# The same tests, and the program that the end-to-end tests start, built
# with -fsanitize=address,undefined -fno-sanitize-recover: any report ends
# its process with a failure, which fails the test.
workflow asan asan asan

# The OBJ reader's fuzz targets (the plain one, and the one that holds it
# to the stdio reference on its usual and its portable paths): replay their
# regressions, then fuzz for a minute each with a fixed seed (skipped
# without clang).
bash scripts/fuzz.sh
