#!/usr/bin/env bash
# Run: installs what is missing, builds, and starts Glowfield from build/,
# where its relative paths to ../models and the shaders hold. Without a
# usable display it runs the program on a private Xvfb instead and leaves a
# picture and an animation of the scene in build/ (scripts/screenshot.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

. scripts/xvfb.sh
headless=
if ! glowfield_display_usable; then
  headless=1
  echo "run: no usable display (DISPLAY=${DISPLAY:-unset}): running Glowfield on a private Xvfb and filming it" >&2
fi

bash scripts/deps.sh run ${headless:+headless}
cmake -S . -B build
cmake --build build -j "$(nproc)"

[ -n "$headless" ] && exec bash scripts/screenshot.sh build/glowfield.png build/glowfield.gif
cd build
exec ./Glowfield
