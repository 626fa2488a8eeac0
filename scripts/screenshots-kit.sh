#!/usr/bin/env bash
# Screenshots of the kit gallery in the four themes, under a virtual X server:
#   screenshots/kit-<theme>.png (the window), screenshots/kit-<theme>-sheet.png (its help sheet)
#   and screenshots/kit-<theme>-dialog.png (a dialog over the dimmed window).
# Usage: scripts/screenshots-kit.sh [build folder]   (default: build)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
gallery="$build/tools/gallery/kelvanto_gallery"
if [[ ! -x "$gallery" ]]; then
  echo "Build the gallery first: KELVANTO_CMAKE_ARGS=-DKELVANTO_BUILD_TOOLS=ON scripts/build.sh kelvanto_gallery" >&2
  exit 1
fi
mkdir -p "$root/screenshots"
for theme in light dark classic highContrast; do
  for extra in "" "--sheet" "--dialog"; do
    out="$root/screenshots/kit-$theme${extra/--/-}.png"
    xvfb-run -a -s "-screen 0 1280x800x24" "$gallery" --theme "$theme" --screenshot "$out" $extra
  done
done
echo "Screenshots in $root/screenshots"
