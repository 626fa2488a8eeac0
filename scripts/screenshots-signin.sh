#!/usr/bin/env bash
# Pictures of the sign-in and pending-approval screens in the light and dark themes, each in a real
# window under Xvfb: screenshots/signin-<theme>.png and screenshots/pending-<theme>.png.
#   scripts/screenshots-signin.sh [extra states…]
# Extra states (error, busy, create, reset for sign-in; checking, disabled for pending) add
# screenshots/<screen>-<state>-<theme>.png.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${KELVANTO_BUILD_DIR:-build}"
KELVANTO_CMAKE_ARGS="-DKELVANTO_BUILD_TOOLS=ON ${KELVANTO_CMAKE_ARGS:-}" scripts/build.sh kelvanto_signin_preview
preview="$build_dir/tools/signin_preview/kelvanto_signin_preview"
mkdir -p screenshots

shoot() {  # screen state theme file
  xvfb-run -a -s "-screen 0 1280x900x24" "$preview" --screen "$1" --state "$2" --theme "$3" --out "$4"
}

for theme in light dark; do
  shoot signin plain "$theme" "screenshots/signin-$theme.png"
  shoot pending plain "$theme" "screenshots/pending-$theme.png"
  for state in "$@"; do
    case "$state" in
      checking|disabled) shoot pending "$state" "$theme" "screenshots/pending-$state-$theme.png" ;;
      *) shoot signin "$state" "$theme" "screenshots/signin-$state-$theme.png" ;;
    esac
  done
done
