#!/usr/bin/env bash
# Pictures of the real program: builds it, runs it from build/ on a private
# Xvfb, photographs the moving scene (a PNG), then films it while the four
# lights are switched off and on again one after another by key presses (an
# animated GIF), and closes it with Esc. The last two lines of its output are
# the two files' paths. scripts/run.sh runs it when there is no display.
# Usage: bash scripts/screenshot.sh [PICTURE.png [ANIMATION.gif]], by default
# the README's docs/glowfield.png and docs/glowfield.gif; GLOWFIELD_BUILD_DIR
# picks another build directory one level below the root (default build).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
png=${1:-docs/glowfield.png}
gif=${2:-docs/glowfield.gif}
case "$png" in /*) ;; *) png="$root/$png" ;; esac
case "$gif" in /*) ;; *) gif="$root/$gif" ;; esac

say() { echo "screenshot: $*" >&2; }

bash scripts/deps.sh run headless
build=${GLOWFIELD_BUILD_DIR:-build}
log=$(mktemp)
if ! { cmake -S . -B "$build" && cmake --build "$build" -j "$(nproc)" --target Glowfield; } >"$log" 2>&1; then
  cat "$log" >&2
  rm -f "$log"
  say "the build failed"
  exit 1
fi
rm -f "$log"

# Our own X server, never the user's desktop: scripts/lib/xvfb.sh starts a private one
# when no display is usable, so take the display away first.
unset DISPLAY WAYLAND_DISPLAY
. scripts/lib/xvfb.sh
glowfield_ensure_display

work=$(mktemp -d)
program=
stop_program() {
  if [ -n "$program" ] && kill -0 "$program" 2>/dev/null; then
    kill "$program" 2>/dev/null || true
    wait "$program" 2>/dev/null || true
  fi
}
glowfield_at_exit 'rm -rf "$work"'
glowfield_at_exit stop_program

# What a desktop session gives a program: its own runtime folder (GLFW 3.4
# complains without one); and a shader cache of its own, not the user's.
mkdir -m 700 "$work/runtime"
(cd "$build" && XDG_RUNTIME_DIR="$work/runtime" MESA_SHADER_CACHE_DIR="$work/cache" LIBGL_ALWAYS_SOFTWARE=1 \
  exec ./Glowfield </dev/null >"$work/out.txt" 2>&1) &
program=$!

fail() {
  say "$*"
  if ! kill -0 "$program" 2>/dev/null; then
    wait "$program" 2>/dev/null && code=0 || code=$?
    say "Glowfield exited early (status $code); its output:"
    cat "$work/out.txt" >&2
  fi
  exit 1
}

window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Glowfield$' 2>/dev/null | head -n1) || true
[ -n "$window" ] || fail "no Glowfield window appeared within 20 s"
xdotool mousemove --window "$window" 5 5 windowfocus --sync "$window" || fail "could not focus the window"

frame=0
# shoot NAME: the window as it is now, into $work/NAME.ppm.
shoot() {
  kill -0 "$program" 2>/dev/null || fail "the program is gone before picture $1"
  timeout 15 /usr/bin/import -silent -window "$window" "ppm:$work/$1.ppm" 2>"$work/import.err" \
    || fail "import could not photograph the window: $(cat "$work/import.err")"
}
# The colour of one pixel of a picture, as "R G B" in 0..255.
pixel() { /usr/bin/convert "$work/$1.ppm" -crop "1x1+$2+$3" -depth 8 rgb:- | od -An -tu1 | xargs; }

# Until the first frame is presented the window shows no clear colour.
for _ in $(seq 100); do
  shoot first
  [ "$(pixel first 3 3)" = "102 102 102" ] && break
  sleep 0.2
done
[ "$(pixel first 3 3)" = "102 102 102" ] || fail "no frame drawn within 20 s"
size=$(/usr/bin/identify -format '%wx%h' "$work/first.ppm")
[ "$size" = 640x480 ] || fail "the window is $size, not 640x480"

# A second and a half: the cube, the sphere and the octahedron are under way.
sleep 1.5
shoot still

# film N: N frames about a fifth of a second apart, each shown for as long
# as it really took (the delays in hundredths of a second).
delays=()
total=0
film() {
  local i t
  for ((i = 0; i < $1; i++)); do
    t=$(date +%s%N)
    frame=$((frame + 1))
    shoot "$(printf 'f%03d' "$frame")"
    sleep 0.15
    delays+=($((($(date +%s%N) - t) / 10000000)))
    total=$((total + delays[-1]))
  done
}
press() { xdotool key "$1" || fail "xdotool could not press $1"; sleep 0.1; }

film 5
for light in 0 1 2 3; do
  press "$light"
  film 3
  press "$light"
  film 1
done

xdotool key Escape || fail "xdotool could not press Esc"
for _ in $(seq 100); do
  kill -0 "$program" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$program" 2>/dev/null && fail "Glowfield still runs 10 s after Esc"
wait "$program" && code=0 || code=$?
program=
[ "$code" -eq 0 ] || { say "Glowfield exited with status $code after Esc; its output:"; cat "$work/out.txt" >&2; exit 1; }

mkdir -p "$(dirname "$png")" "$(dirname "$gif")"
# Through PPM and -strip, so that the files carry no time stamps.
/usr/bin/convert "$work/still.ppm" -strip "png:$png" || fail "could not write $png"
args=()
for ((i = 1; i <= frame; i++)); do
  args+=(-delay "${delays[$((i - 1))]}" "$work/$(printf 'f%03d' "$i").ppm")
done
/usr/bin/convert "${args[@]}" -loop 0 -layers OptimizePlus -strip "gif:$gif" || fail "could not write $gif"
say "$frame frames over $(((total + 50) / 100)) s"
echo "$png"
echo "$gif"
