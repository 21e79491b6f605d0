# Sourced by run.sh, windows.sh and the benchmark scripts: makes sure $DISPLAY names a
# usable X server, starting a private Xvfb when it does not, and runs the
# callers' clean-up when the shell exits, however it exits.

# glowfield_at_exit COMMAND: run COMMAND when the shell exits, after the
# ones registered later (the last thing set up is the first taken down).
GLOWFIELD_EXIT_HOOKS=()
glowfield_at_exit() {
  GLOWFIELD_EXIT_HOOKS=("$1" "${GLOWFIELD_EXIT_HOOKS[@]}")
  trap glowfield_run_exit_hooks EXIT
}
glowfield_run_exit_hooks() {
  local hook
  for hook in "${GLOWFIELD_EXIT_HOOKS[@]}"; do
    eval "$hook" || true
  done
}

# Whether $DISPLAY leads to an X server. xdotool asks the server itself;
# before it is installed, the server's socket (or port) has to do.
glowfield_display_usable() {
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

# glowfield_use_driver DRIVER RUNTIME_DIR: Mesa's software GL with DRIVER
# (llvmpipe, softpipe, or zink over lavapipe, which wants a runtime folder of
# its own: RUNTIME_DIR, made here with mode 0700).
glowfield_use_driver() {
  export LIBGL_ALWAYS_SOFTWARE=1
  if [ "$1" = zink ]; then
    export MESA_LOADER_DRIVER_OVERRIDE=zink XDG_RUNTIME_DIR=$2
    mkdir -p -m 700 "$2"
  else
    export GALLIUM_DRIVER=$1
  fi
}

glowfield_ensure_display() {
  glowfield_display_usable && return 0
  local fdfile i
  fdfile=$(mktemp)
  # -displayfd picks a free display number and reports it; -noreset keeps
  # the server up when its last client leaves (a reset refuses the tests
  # that connect meanwhile); autorepeat is delayed out of reach so that held
  # keys in tests send no repeats. GLOWFIELD_XVFB_SCREEN overrides the size.
  Xvfb -displayfd 3 -screen 0 "${GLOWFIELD_XVFB_SCREEN:-1280x1024x24}" -nolisten tcp -noreset -ardelay 60000 \
    3>"$fdfile" >/dev/null 2>&1 &
  GLOWFIELD_XVFB_PID=$!
  glowfield_at_exit 'kill "$GLOWFIELD_XVFB_PID" 2>/dev/null; wait "$GLOWFIELD_XVFB_PID" 2>/dev/null'
  for i in $(seq 100); do
    [ -s "$fdfile" ] && break
    sleep 0.1
  done
  export DISPLAY=":$(head -n1 "$fdfile")"
  rm -f "$fdfile"
  glowfield_display_usable || { echo "could not start Xvfb" >&2; return 1; }
}
