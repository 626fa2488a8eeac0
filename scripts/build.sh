#!/usr/bin/env bash
# Configures and builds Kelvanto (program, tests, benchmarks, tools) into build/.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${KELVANTO_BUILD_DIR:-build}"
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE="${KELVANTO_BUILD_TYPE:-Release}" >/dev/null
cmake --build "$build_dir" -j "${KELVANTO_JOBS:-$(nproc)}"
