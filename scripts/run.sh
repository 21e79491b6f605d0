#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Run: installs what is missing, builds, and starts Glowfield from build/,
# where its relative paths to ../models and the shaders hold. Without a
# usable display it runs the program on a private Xvfb instead and leaves a
# picture and an animation of the scene in build/ (scripts/screenshot.sh).
# On macOS it installs nothing: it names the Homebrew packages that are
# missing and stops, or builds and opens the window. Written for bash 3.2
# and BSD tools too, as macOS has them.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "$(uname -s)" = Darwin ]; then
  jobs=$(sysctl -n hw.ncpu 2>/dev/null || echo 2)
  # cmake on the PATH; GLFW's and GLEW's headers where Homebrew puts them
  # (its prefix, /opt/homebrew or /usr/local) or where CMake looks anyway.
  prefixes=(/opt/homebrew /usr/local)
  if command -v brew >/dev/null 2>&1; then
    prefixes=("$(brew --prefix)" "${prefixes[@]}")
  fi
  has_header() {
    local p
    for p in "${prefixes[@]}"; do
      [ -f "$p/include/$1" ] && return 0
    done
    return 1
  }
  missing=""
  command -v cmake >/dev/null 2>&1 || missing="$missing cmake"
  has_header GLFW/glfw3.h || missing="$missing glfw"
  has_header GL/glew.h || missing="$missing glew"
  if ! command -v c++ >/dev/null 2>&1; then
    echo "run: no C++ compiler: install Apple's command line tools with: xcode-select --install" >&2
    exit 1
  fi
  if [ -n "$missing" ]; then
    command -v brew >/dev/null 2>&1 || echo "run: Homebrew is not installed; see https://brew.sh, then:" >&2
    echo "run: missing:$missing; install them with:" >&2
    echo "  brew install$missing" >&2
    exit 1
  fi
  cmake -S . -B build
  cmake --build build -j "$jobs"
  cd build
  exec ./Glowfield
fi

# Whether $DISPLAY leads to an X server. xdotool asks the server itself;
# before it is installed, the server's socket (or port) has to do.
display_usable() {
  local d=${DISPLAY:-}
  [ -n "$d" ] || return 1
  if command -v xdotool >/dev/null 2>&1; then
    timeout 5 xdotool getdisplaygeometry >/dev/null 2>&1
    return
  fi
  local host=${d%%:*} number=${d#*:}
  number=${number%%.*}
  [[ "$number" =~ ^[0-9]+$ ]] || return 1
  if [ -z "$host" ] || [ "$host" = unix ]; then
    [ -S "/tmp/.X11-unix/X$number" ]
  else
    timeout 3 bash -c ": </dev/tcp/$host/$((6000 + number))" 2>/dev/null
  fi
}

headless=
if ! display_usable; then
  headless=1
  echo "run: no usable display (DISPLAY=${DISPLAY:-unset}): running Glowfield on a private Xvfb and filming it" >&2
fi

bash scripts/deps.sh run ${headless:+headless}
cmake -S . -B build
cmake --build build -j "$(nproc)"

[ -n "$headless" ] && exec bash scripts/screenshot.sh build/glowfield.png build/glowfield.gif
cd build
exec ./Glowfield
