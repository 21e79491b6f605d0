#!/usr/bin/env bash
# Run: installs what is missing, builds, and starts Glowfield from build/,
# where its relative paths to ../models and the shaders hold.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh
cmake -S . -B build
cmake --build build -j "$(nproc)"

cd build
exec ./Glowfield
