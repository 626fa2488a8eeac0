#!/usr/bin/env bash
# Builds and starts Kelvanto, installing and building only what that needs. A build with its own
# backend or Firebase settings runs against them; a build with neither (the default) runs on the
# local trial stack (scripts/trial.sh), and says so. Without a display it runs under Xvfb and says
# how to see it and stop it.
#   scripts/run.sh [Kelvanto's own arguments…]
# KELVANTO_TRIAL=1 always uses the trial stack, KELVANTO_TRIAL=0 never does. Build settings go in
# KELVANTO_CMAKE_ARGS (e.g. "-DKELVANTO_FIREBASE_API_KEY=… -DKELVANTO_FIREBASE_PROJECT_ID=…").
set -euo pipefail
cd "$(dirname "$0")/.."
build="${KELVANTO_BUILD_DIR:-build}"

scripts/deps.sh program
# A new build folder holds the program alone: no tests, benchmarks or tools; its files are
# compiled in batches, several times quicker than one by one on a first build.
if [ ! -f "$build/CMakeCache.txt" ]; then
  export KELVANTO_CMAKE_ARGS="-DKELVANTO_BUILD_TESTS=OFF -DKELVANTO_BUILD_BENCH=OFF -DKELVANTO_BUILD_TOOLS=OFF -DKELVANTO_UNITY_BUILD=ON ${KELVANTO_CMAKE_ARGS:-}"
fi
scripts/build.sh --configure

setting() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
has_own_settings() {
  [ -n "$(setting KELVANTO_FIREBASE_API_KEY)" ] && return 0
  case "$(setting KELVANTO_BACKEND_URL)" in
    "" | *.invalid | *.invalid/*) ;;  # the placeholder address
    *) return 0 ;;
  esac
  # Addresses given at run time count as well.
  [ -n "${KELVANTO_BACKEND_URL:-}${FIREBASE_AUTH_EMULATOR_HOST:-}${KELVANTO_FIREBASE_API_KEY:-}" ]
}
case "${KELVANTO_TRIAL:-}" in
  1) trial=1 ;;
  0) trial=0 ;;
  *) if has_own_settings; then trial=0; else trial=1; fi ;;
esac

if ((trial)); then
  echo "This build has no backend or Firebase settings of its own: Kelvanto runs on the local trial stack."
  exec scripts/trial.sh "$@"
fi
scripts/build.sh kelvanto
echo "Starting Kelvanto …"
. scripts/allocator.sh
exec scripts/with-display.sh "$build/src/app/kelvanto" "$@"
