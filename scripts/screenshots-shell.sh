#!/usr/bin/env bash
# Screenshots of the shell as a user sees it on the local trial stack: signed in as the seeded
# administrator, the rail collapsed and pinned open, and the drawer of a narrow window, in the
# light and dark themes. Writes screenshots/shell-<theme>-<view>.png. Needs xdotool.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v xdotool >/dev/null || { echo "xdotool is needed (apt-get install xdotool)"; exit 1; }
mkdir -p screenshots
password=shell-shots-123
display=:57

shoot() {  # theme, window geometry, views…
  local theme=$1 geometry=$2
  shift 2
  mkdir -p .trial/home/.config/Kelvanto
  printf '[General]\nvelmora_theme_mode=%s\nnav_rail_expanded=false\n' "$theme" > .trial/home/.config/Kelvanto/Kelvanto.conf
  Xvfb $display -screen 0 1280x800x24 >/dev/null 2>&1 &
  local xvfb=$!
  DISPLAY=$display KELVANTO_TRIAL_PASSWORD=$password scripts/trial.sh -qwindowgeometry "$geometry+0+0" >.trial/shots.log 2>&1 &
  local trial=$!
  for _ in $(seq 1 240); do grep -q "Trial stack ready" .trial/shots.log 2>/dev/null && break; sleep 0.5; done
  sleep 4
  export DISPLAY=$display
  local w=${geometry%x*}
  # The e-mail field has the focus first; Enter moves on to the password.
  xdotool search --name Kelvanto windowfocus --sync 2>/dev/null || true
  xdotool type --delay 15 "admin@kelvanto.test" && xdotool key Return
  xdotool type --delay 15 "$password" && xdotool key Return
  sleep 6
  for view in "$@"; do
    case $view in
      rail) import -window root "screenshots/shell-$theme-rail.png" ;;
      pinned) xdotool mousemove 28 27 click 1; sleep 1.5; import -window root "screenshots/shell-$theme-pinned.png" ;;
      drawer) xdotool mousemove 24 28 click 1; sleep 1.5; import -window root -crop "${geometry}+0+0" "screenshots/shell-$theme-drawer.png" ;;
    esac
  done
  # Only this display's Kelvanto: its window names the process.
  local app
  app=$(xdotool search --name Kelvanto getwindowpid 2>/dev/null | head -1 || true)
  [ -n "$app" ] && kill "$app" 2>/dev/null || true
  wait $trial 2>/dev/null || true
  kill $xvfb 2>/dev/null || true
  sleep 1
}

for theme in light dark; do
  shoot "$theme" 1280x800 rail pinned
  shoot "$theme" 700x760 drawer
done
rm -f .trial/home/.config/Kelvanto/Kelvanto.conf
ls screenshots/shell-*.png
