#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test (CTest starts the emulators it needs).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh
cd "${KELVANTO_BUILD_DIR:-build}"
ctest --output-on-failure -j "${KELVANTO_TEST_JOBS:-$(nproc)}" "$@"
