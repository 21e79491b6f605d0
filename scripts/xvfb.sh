# Sourced by the test and helper scripts: makes sure $DISPLAY names a usable
# X server, starting a private Xvfb when it does not. The server is stopped
# when the calling shell exits, however it exits.

glowfield_display_usable() {
  [ -n "${DISPLAY:-}" ] && timeout 5 xdotool getdisplaygeometry >/dev/null 2>&1
}

glowfield_ensure_display() {
  glowfield_display_usable && return 0
  local fdfile
  fdfile=$(mktemp)
  # -displayfd picks a free display number and reports it; -noreset keeps
  # the server up when its last client leaves (a reset refuses the tests
  # that connect meanwhile); autorepeat is delayed out of reach so that held
  # keys in tests send no repeats. GLOWFIELD_XVFB_SCREEN overrides the size.
  Xvfb -displayfd 3 -screen 0 "${GLOWFIELD_XVFB_SCREEN:-1280x1024x24}" -nolisten tcp -noreset -ardelay 60000 \
    3>"$fdfile" >/dev/null 2>&1 &
  GLOWFIELD_XVFB_PID=$!
  trap 'kill "$GLOWFIELD_XVFB_PID" 2>/dev/null; wait "$GLOWFIELD_XVFB_PID" 2>/dev/null' EXIT
  local i
  for i in $(seq 100); do
    [ -s "$fdfile" ] && break
    sleep 0.1
  done
  export DISPLAY=":$(head -n1 "$fdfile")"
  rm -f "$fdfile"
  glowfield_display_usable || { echo "could not start Xvfb" >&2; return 1; }
}
