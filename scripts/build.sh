#!/usr/bin/env bash
# Configures and builds Kelvanto into build/ (or $KELVANTO_BUILD_DIR).
#   scripts/build.sh [target…]      no target: everything the configuration holds
#   scripts/build.sh --configure    configure only
# Settings: KELVANTO_BUILD_TYPE (Release on a new folder), KELVANTO_CMAKE_ARGS (extra -D settings,
# kept in the folder's cache once applied), KELVANTO_JOBS.
# It configures only a new folder, or when the type or the extra settings differ from the last
# ones applied; otherwise the build itself notices edited CMake files. So a second run with
# nothing changed does nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${KELVANTO_BUILD_DIR:-build}"
cmake_args="${KELVANTO_CMAKE_ARGS:-}"

configure_only=0
if [ "${1:-}" = --configure ]; then
  configure_only=1
  shift
fi

stamp="$build_dir/.kelvanto-cmake-args"
cached_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build_dir/CMakeCache.txt" 2>/dev/null || true)
build_type="${KELVANTO_BUILD_TYPE:-${cached_type:-Release}}"
configure=0
[ -f "$build_dir/build.ninja" ] || configure=1
[ "$build_type" = "$cached_type" ] || configure=1
if [ -n "$cmake_args" ] && [ "$(cat "$stamp" 2>/dev/null || true)" != "$cmake_args" ]; then configure=1; fi
if ((configure)); then
  echo "Configuring the $build_type build in $build_dir/ …"
  mkdir -p "$build_dir"
  # shellcheck disable=SC2086
  if ! cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE="$build_type" $cmake_args \
    >"$build_dir/configure.log" 2>&1; then
    cat "$build_dir/configure.log" >&2
    exit 1
  fi
  [ -z "$cmake_args" ] || printf '%s' "$cmake_args" >"$stamp"
fi
((configure_only)) && exit 0

targets=()
if (($#)); then
  echo "Building $* in $build_dir/ …"
  targets=(--target "$@")
else
  echo "Building everything in $build_dir/ …"
fi
cmake --build "$build_dir" -j "${KELVANTO_JOBS:-$(nproc)}" "${targets[@]}"
