#!/usr/bin/env bash
# Screenshots of the update views, made by their widget tests under Xvfb on the fake update
# platform: the blue and the red strip, a download at 42 %, the forced dialog with an error and
# downloading, the test-build badge and the unlocked version toggle, each in light and dark.
# Writes screenshots/update-*.png. BUILD picks the build folder (default build-asan).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${BUILD:-build-asan}"
cmake --build "$build" -j2 --target kelvanto_tests_libs_update_checker
mkdir -p screenshots/update
out="$(pwd)/screenshots/update"
ASAN_OPTIONS=detect_leaks=0 KELVANTO_SCREENSHOT_DIR="$out" TZ=Europe/London QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1280x800x24" "$build/tests/libs/update_checker/kelvanto_tests_libs_update_checker" tst_update_views
ls "$out"
