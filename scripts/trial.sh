#!/usr/bin/env bash
# The local trial stack: the Firebase Authentication emulator with one authorised administrator,
# the Cloud Firestore emulator, and the trial backend answering from tools/trial_backend/seed and
# keeping what it is sent in memory (scripts/trial-stack.sh); then Kelvanto pointed at all three. Everything listens on
# 127.0.0.1 and stops when Kelvanto closes. Installs and builds only the program and the stack's
# parts. scripts/run.sh starts this by itself for a build without backend or Firebase settings.
#   scripts/trial.sh [Kelvanto's own arguments…]
# KELVANTO_TRIAL_PASSWORD sets the administrator's password (else a random one is printed).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build="${KELVANTO_BUILD_DIR:-build}"

# KELVANTO_TRIAL_PREBUILT=1 runs what is already built in $KELVANTO_BUILD_DIR (screenshot scripts).
if [ -z "${KELVANTO_TRIAL_PREBUILT:-}" ]; then
  scripts/deps.sh program trial
  # A new build folder holds the program and what this stack needs: no tests, benchmarks or tools;
  # its files are compiled in batches, several times quicker than one by one on a first build.
  if [ ! -f "$build/CMakeCache.txt" ]; then
    export KELVANTO_CMAKE_ARGS="-DKELVANTO_BUILD_TESTS=OFF -DKELVANTO_BUILD_BENCH=OFF -DKELVANTO_BUILD_TOOLS=OFF -DKELVANTO_UNITY_BUILD=ON ${KELVANTO_CMAKE_ARGS:-}"
  fi
  scripts/build.sh --configure
  # A folder configured before Qt HTTP Server was installed has no trial backend yet: look again.
  if ! ninja -C "$build" -t query kelvanto_trial_backend >/dev/null 2>&1; then
    echo "Configuring $build/ again for the trial backend …"
    cmake "$build" >"$build/configure.log" 2>&1 || { cat "$build/configure.log" >&2; exit 1; }
  fi
  scripts/build.sh kelvanto kelvanto_trial_backend
fi

# The emulators and the trial backend, then Kelvanto pointed at them (scripts/trial-stack.sh).
export KELVANTO_BUILD_DIR="$build"
. scripts/allocator.sh
exec scripts/trial-stack.sh scripts/with-display.sh "$build/src/app/kelvanto" "$@"
