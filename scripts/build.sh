#!/usr/bin/env bash
# Configures and builds Kelvanto (program, tests, benchmarks, tools) into build/.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${KELVANTO_BUILD_DIR:-build}"
# shellcheck disable=SC2086
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE="${KELVANTO_BUILD_TYPE:-Release}" ${KELVANTO_CMAKE_ARGS:-} >/dev/null
cmake --build "$build_dir" -j "${KELVANTO_JOBS:-$(nproc)}"
