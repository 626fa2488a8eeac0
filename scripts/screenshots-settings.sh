#!/usr/bin/env bash
# Screenshots of the settings screen and the suggestions board on the local trial stack, signed in
# as the seeded administrator, in the light and dark themes. Writes screenshots/settings-*.png and
# screenshots/suggestions-*.png. Needs xdotool.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v xdotool >/dev/null || { echo "xdotool is needed (apt-get install xdotool)"; exit 1; }
mkdir -p screenshots
password=settings-shots-123
display=:58

shoot() {  # theme
  local theme=$1
  mkdir -p .trial/home/.config/Kelvanto
  printf '[General]\nvelmora_theme_mode=%s\nnav_rail_expanded=true\n' "$theme" > .trial/home/.config/Kelvanto/Kelvanto.conf
  Xvfb $display -screen 0 1280x800x24 >/dev/null 2>&1 &
  local xvfb=$!
  DISPLAY=$display KELVANTO_TRIAL_PASSWORD=$password scripts/trial.sh -qwindowgeometry "1280x800+0+0" >.trial/shots.log 2>&1 &
  local trial=$!
  for _ in $(seq 1 240); do grep -q "Trial stack ready" .trial/shots.log 2>/dev/null && break; sleep 0.5; done
  sleep 4
  export DISPLAY=$display
  xdotool search --name Kelvanto windowfocus --sync 2>/dev/null || true
  xdotool type --delay 15 "admin@kelvanto.test" && xdotool key Return
  xdotool type --delay 15 "$password" && xdotool key Return
  sleep 6
  xdotool mousemove 81 713 click 1; sleep 3
  import -window root "screenshots/settings-$theme.png"
  xdotool mousemove 1254 27 click 1; sleep 2
  import -window root "screenshots/settings-$theme-help.png"
  xdotool mousemove "${SUGGEST_X:-956}" "${SUGGEST_Y:-622}" click 1; sleep 3
  import -window root "screenshots/suggestions-$theme.png"
  # Only this display's Kelvanto: its window names the process.
  local app
  app=$(xdotool search --name Kelvanto getwindowpid 2>/dev/null | head -1 || true)
  [ -n "$app" ] && kill "$app" 2>/dev/null || true
  wait $trial 2>/dev/null || true
  kill $xvfb 2>/dev/null || true
  sleep 1
}

for theme in ${THEMES:-light dark}; do shoot "$theme"; done
rm -f .trial/home/.config/Kelvanto/Kelvanto.conf
ls screenshots/settings-*.png screenshots/suggestions-*.png
