#!/usr/bin/env bash
# Installs what is needed, builds, and starts Kelvanto. Without a display it runs under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh
program="${KELVANTO_BUILD_DIR:-build}/src/app/kelvanto"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found: starting Kelvanto under Xvfb (xvfb-run). Set DISPLAY to use your own screen."
  exec xvfb-run -a -s "-screen 0 1280x800x24" "$program" "$@"
fi
exec "$program" "$@"
