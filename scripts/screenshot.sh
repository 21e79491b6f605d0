#!/usr/bin/env bash
# Takes the README's picture, docs/glowfield.png, from the real program: builds
# it, runs it from build/ on a private Xvfb, lets the scene move for a moment,
# photographs the window with ImageMagick's import and closes it with Esc.
# Usage: bash scripts/screenshot.sh [OUTPUT.png]; GLOWFIELD_BUILD_DIR picks
# another build directory one level below the root (default build).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
out=${1:-docs/glowfield.png}
case "$out" in /*) ;; *) out="$root/$out" ;; esac

bash scripts/deps.sh
build=${GLOWFIELD_BUILD_DIR:-build}
cmake -S . -B "$build" >/dev/null
cmake --build "$build" -j "$(nproc)" --target Glowfield >/dev/null

# Our own X server, never the user's desktop: xvfb.sh starts a private one
# when no display is usable, so take the display away first.
unset DISPLAY
. scripts/xvfb.sh
glowfield_ensure_display

work=$(mktemp -d)
program=
cleanup() {
  if [ -n "$program" ] && kill -0 "$program" 2>/dev/null; then
    kill "$program" 2>/dev/null || true
    wait "$program" 2>/dev/null || true
  fi
  rm -rf "$work"
  # xvfb.sh's server stops with the shell; keep its cleanup as well.
  if [ -n "${GLOWFIELD_XVFB_PID:-}" ]; then
    kill "$GLOWFIELD_XVFB_PID" 2>/dev/null || true
    wait "$GLOWFIELD_XVFB_PID" 2>/dev/null || true
  fi
}
trap cleanup EXIT

(cd "$build" && MESA_SHADER_CACHE_DIR="$work/cache" exec ./Glowfield </dev/null >"$work/out.txt" 2>&1) &
program=$!

window=$(timeout 10 xdotool search --sync --onlyvisible --name '^Glowfield$' | head -n1) || true
if [ -z "$window" ]; then
  echo "no Glowfield window appeared; its output:" >&2
  cat "$work/out.txt" >&2
  exit 1
fi

# A second and a half: the cube, the sphere and the octahedron are under way.
sleep 1.5
mkdir -p "$(dirname "$out")"
# Through PPM and -strip, so that the PNG carries no time stamps and an
# unchanged picture leaves the file unchanged.
timeout 15 /usr/bin/import -silent -window "$window" "ppm:$work/shot.ppm"
/usr/bin/convert "$work/shot.ppm" -strip "png:$out"

timeout 5 xdotool mousemove --window "$window" 5 5 windowfocus --sync "$window" key Escape || true
for _ in $(seq 50); do
  kill -0 "$program" 2>/dev/null || break
  sleep 0.1
done
echo "wrote $out"
