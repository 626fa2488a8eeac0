#!/usr/bin/env bash
# Screenshots of all four themes on the local trial stack, signed in as the seeded administrator:
# the shell, settings, the suggestions board and a dialog over it, in a narrow and a wide window,
# each under a virtual X server of its own. Writes screenshots/theme-<theme>-<width>-<view>.png.
# Needs xdotool and ImageMagick, and the program and the trial backend already built:
#   cmake --build <build folder> --target kelvanto kelvanto_trial_backend
# Usage: scripts/screenshots-themes.sh [build folder]   (default: build)
#   THEMES="dark classic" and WIDTHS="640" pick a part. The trial stack's ports must be free.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build="${1:-build}"
password=theme-shots-123
height=800

# One window: sign in, then shoot each view. Runs inside xvfb-run.
shoot_inside() {  # theme width
  local theme=$1 width=$2 out="screenshots/theme-$1-$2"
  KELVANTO_TRIAL_PREBUILT=1 KELVANTO_BUILD_DIR="$build" KELVANTO_TRIAL_PASSWORD=$password \
    scripts/trial.sh -qwindowgeometry "${width}x$height+0+0" >.trial/shots.log 2>&1 &
  local trial=$!
  for _ in $(seq 1 240); do grep -q "Trial stack ready" .trial/shots.log 2>/dev/null && break; sleep 0.5; done
  local window=""
  for _ in $(seq 1 60); do window=$(xdotool search --onlyvisible --name Kelvanto 2>/dev/null | head -1) && [ -n "$window" ] && break; sleep 0.5; done
  sleep 3
  local app  # Kelvanto runs as a child of the trial script
  app=$(ps -o pid= -o comm= --ppid "$trial" | awk '$2 == "kelvanto" { print $1 }')
  snap() { import -window root -crop "${width}x$height+0+0" "$out-$1.png"; }
  click() { xdotool mousemove "$1" "$2" click 1; sleep "${3:-2}"; }

  # The e-mail field has the focus first; Enter moves on to the password.
  xdotool windowfocus --sync "$window" 2>/dev/null || true
  xdotool type --delay 15 "admin@kelvanto.test" && xdotool key Return
  xdotool type --delay 15 "$password" && xdotool key Return
  sleep 8
  snap shell
  if ((width < 760)); then
    click 24 28 1.5 # the menu button opens the drawer
    snap drawer
    click "${DRAWER_SETTINGS_X:-80}" "${DRAWER_SETTINGS_Y:-735}" 3
  else
    click "${RAIL_SETTINGS_X:-81}" "${RAIL_SETTINGS_Y:-713}" 3
  fi
  snap settings
  click $((width - 26)) 27 2 # help, whose sheet links to the suggestions board
  # The sheet's "Suggest" link sits at the right end of the sheet (at most 760 wide, centred).
  local sheet=$((width < 760 ? width : 760))
  click "${SUGGEST_X:-$(((width - sheet) / 2 + sheet - 75))}" "${SUGGEST_Y:-622}" 4
  snap suggestions
  click $((width - 70)) $((height - 40)) 2 # the "Suggest" button opens the add dialog
  snap dialog
  kill "$app" 2>/dev/null || true
  wait "$trial" 2>/dev/null || true
}

if [ "${1:-}" = "--inside" ]; then
  build=$2
  shoot_inside "$3" "$4"
  exit 0
fi

[ -x "$build/src/app/kelvanto" ] && [ -x "$build/tools/trial_backend/kelvanto_trial_backend" ] ||
  { echo "Build kelvanto and kelvanto_trial_backend in $build first" >&2; exit 1; }
command -v xdotool >/dev/null || { echo "xdotool is needed (apt-get install xdotool)"; exit 1; }
mkdir -p screenshots .trial/home/.config/Kelvanto
for theme in ${THEMES:-light dark classic highContrast}; do
  for width in ${WIDTHS:-640 1280}; do
    printf '[General]\nvelmora_theme_mode=%s\nnav_rail_expanded=true\n' "$theme" >.trial/home/.config/Kelvanto/Kelvanto.conf
    xvfb-run -a -s "-screen 0 1920x1080x24" "$root/scripts/screenshots-themes.sh" --inside "$build" "$theme" "$width"
  done
done
rm -f .trial/home/.config/Kelvanto/Kelvanto.conf
ls screenshots/theme-*.png
