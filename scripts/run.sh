#!/usr/bin/env bash
# Run: installs what is missing, builds, and starts Glowfield from build/,
# where its relative paths to ../models and the shaders hold. Without a
# usable display it runs the program on a private Xvfb instead and leaves a
# picture and an animation of the scene in build/ (scripts/screenshot.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

. scripts/xvfb.sh
if glowfield_display_usable; then
  bash scripts/deps.sh run
  cmake -S . -B build
  cmake --build build -j "$(nproc)"
  cd build
  exec ./Glowfield
fi

echo "run: no usable display (DISPLAY=${DISPLAY:-unset}): running Glowfield on a private Xvfb and filming it" >&2
bash scripts/deps.sh run headless
cmake -S . -B build
cmake --build build -j "$(nproc)"
exec bash scripts/screenshot.sh build/glowfield.png build/glowfield.gif
