#!/usr/bin/env bash
# Builds and runs every benchmark program; each prints its own figures.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh >/dev/null
# A release build with the benchmark programs (run.sh leaves them out of a new folder).
KELVANTO_BUILD_TYPE=Release KELVANTO_CMAKE_ARGS="-DKELVANTO_BUILD_BENCH=ON ${KELVANTO_CMAKE_ARGS:-}" \
  scripts/build.sh >/dev/null
. scripts/allocator.sh  # as run.sh starts the program
for b in "${KELVANTO_BUILD_DIR:-build}"/bench/bench_*; do
  # Programs only: the build also leaves bench_*_autogen folders here, and a folder is "executable".
  [ -f "$b" ] && [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b"
done
