#!/usr/bin/env bash
# Runs a program on this session's screen, or, with no display, on a virtual X server (Xvfb) that
# it starts and stops, and says how to look at the program and how to stop it.
#   scripts/with-display.sh program [arguments…]
set -euo pipefail
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ] || [ -n "${QT_QPA_PLATFORM:-}" ]; then
  exec "$@"
fi

n=${KELVANTO_XVFB_DISPLAY:-99}
while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
app=""
stop() {
  [ -z "$app" ] || kill "$app" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
}
trap stop EXIT
trap 'exit 130' INT TERM
for _ in $(seq 1 100); do
  [ -e "/tmp/.X11-unix/X$n" ] && break
  kill -0 "$xvfb" 2>/dev/null || { echo "Xvfb did not start on :$n" >&2; exit 1; }
  sleep 0.1
done

cat <<MSG
No display found: $(basename "$1") runs under Xvfb on display :$n.
  See it:   DISPLAY=:$n import -window root screen.png    (then open screen.png)
  Click:    DISPLAY=:$n xdotool mousemove X Y click 1     (type with: xdotool type 'text')
  Stop it:  Ctrl+C here, or: kill $$
MSG
# In the background, so a signal to this script ends the wait at once and stops both.
DISPLAY=":$n" "$@" &
app=$!
wait "$app"
