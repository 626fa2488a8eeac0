#!/usr/bin/env bash
# Screenshots of a company page on the local trial stack, signed in as the seeded administrator,
# in each theme at a wide and a narrow window. Writes screenshots/company-<theme>-<width>.png.
# Needs xdotool and ImageMagick's import. COMPANY picks the company (a seeded number).
set -euo pipefail
cd "$(dirname "$0")/.."
command -v xdotool >/dev/null || { echo "xdotool is needed (apt-get install xdotool)"; exit 1; }
mkdir -p screenshots
password=company-shots-123
display=:59
company="${COMPANY:-09876543}"

shoot() {  # theme width height
  local theme=$1 width=$2 height=$3
  mkdir -p .trial/home/.config/Kelvanto
  printf '[General]\nvelmora_theme_mode=%s\nnav_rail_expanded=true\n' "$theme" > .trial/home/.config/Kelvanto/Kelvanto.conf
  Xvfb $display -screen 0 "${width}x${height}x24" >/dev/null 2>&1 &
  local xvfb=$!
  DISPLAY=$display KELVANTO_TRIAL_PASSWORD=$password scripts/trial.sh -qwindowgeometry "${width}x${height}+0+0" \
    --company "$company" >.trial/shots.log 2>&1 &
  local trial=$!
  for _ in $(seq 1 240); do grep -q "Trial stack ready" .trial/shots.log 2>/dev/null && break; sleep 0.5; done
  sleep 4
  export DISPLAY=$display
  xdotool search --name Kelvanto windowfocus --sync 2>/dev/null || true
  xdotool type --delay 15 "admin@kelvanto.test" && xdotool key Return
  xdotool type --delay 15 "$password" && xdotool key Return
  sleep ${SHOT_WAIT:-8}
  import -window root "screenshots/company-$theme-$width.png"
  xdotool mousemove $((width / 2)) $((height / 2)) click 5 click 5 click 5 click 5 click 5 click 5 click 5 click 5; sleep 1
  import -window root "screenshots/company-$theme-$width-lower.png"
  # The window is titled after the company now: find this run's program by its arguments.
  pkill -f "src/app/kelvanto -qwindowgeometry ${width}x${height}\\+0\\+0 --company $company" 2>/dev/null || true
  wait $trial 2>/dev/null || true
  kill $xvfb 2>/dev/null || true
  sleep 1
}

for theme in ${THEMES:-light dark classic highContrast}; do
  shoot "$theme" 1280 800
  shoot "$theme" 560 800
done
rm -f .trial/home/.config/Kelvanto/Kelvanto.conf
ls screenshots/company-*.png
