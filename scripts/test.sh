#!/usr/bin/env bash
# Test: installs what is missing, builds with warnings as errors and runs
# every test with CTest under a usable display (a private Xvfb if needed).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh
jobs=$(nproc)

cmake -S . -B build -DGLOWFIELD_TESTS=ON -DGLOWFIELD_WERROR=ON
cmake --build build -j "$jobs"

. scripts/xvfb.sh
glowfield_ensure_display

# Shaders compiled in tests go to a throw-away cache, never the user's.
MESA_SHADER_CACHE_DIR=$(mktemp -d)
export MESA_SHADER_CACHE_DIR

ctest --test-dir build --output-on-failure -j "$jobs"

# The OBJ reader's fuzz target: replays its regressions, then fuzzes for a
# minute with a fixed seed (skipped without clang).
bash scripts/fuzz.sh
