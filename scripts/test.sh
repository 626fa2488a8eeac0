#!/usr/bin/env bash
# Installs what is needed, builds (a debug build with assertions, AddressSanitizer and
# UndefinedBehaviorSanitizer on, in build-tests/), and runs every test; CTest starts the emulators
# the tests need.
set -euo pipefail
cd "$(dirname "$0")/.."
# Each phase's time, so a slow run says where its time went.
phase_start=$SECONDS
phase() { echo "-- $1 took $((SECONDS - phase_start)) s"; phase_start=$SECONDS; }
KELVANTO_NPM_LATER=1 scripts/deps.sh
phase "Checking packages"
# The pinned Firebase emulator tools are installed while the build runs.
npm_log=$(mktemp)
scripts/deps.sh trial >"$npm_log" 2>&1 &
npm_pid=$!
export KELVANTO_BUILD_DIR="${KELVANTO_BUILD_DIR:-build-tests}"
export KELVANTO_BUILD_TYPE="${KELVANTO_BUILD_TYPE:-Debug}"
# The tests need neither the benchmark programs nor the developer tools; of those they build the
# trial backend alone, which the test of two trial stacks side by side runs. Line tables are enough
# debug information for the sanitizers' reports and much quicker to build than full. Each
# library's files are compiled in batches (a unity build): most of a file's time goes on headers.
# Our libraries are shared, so the test programs do not each hold a copy of the whole program
# (about 3 GB of disk in place of 13).
export KELVANTO_CMAKE_ARGS="${KELVANTO_CMAKE_ARGS:--DKELVANTO_BUILD_BENCH=OFF -DKELVANTO_BUILD_TOOLS=OFF -DKELVANTO_SANITIZE=ON -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1 -DKELVANTO_UNITY_BUILD=ON -DKELVANTO_SHARED_LIBS=ON}"
scripts/build.sh
phase "The build"
if ! wait "$npm_pid"; then
  cat "$npm_log" >&2
  echo "Installing the Firebase emulator tools failed." >&2
  exit 1
fi
cat "$npm_log"
rm -f "$npm_log"
phase "Waiting for the emulator tools"
cd "$KELVANTO_BUILD_DIR"
status=0
# Twice as many tests as cores: the walks spend more than half their time waiting (on the
# emulators, on timers, on the event loop going quiet), so one test per core leaves cores idle.
ctest --output-on-failure -j "${KELVANTO_TEST_JOBS:-$(($(nproc) * 2))}" "$@" || status=$?
phase "The tests"
exit "$status"
