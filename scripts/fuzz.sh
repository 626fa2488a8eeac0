#!/usr/bin/env bash
# Builds the fuzz targets with clang (in build-fuzz/) and runs each one for a bounded time.
#
#   scripts/fuzz.sh [seconds]      seconds per target, 10 when not given
#
# Every fuzz_* program the build makes is run, each starting from the inputs in
# tests/fixtures/fuzz/<target>/ when that folder exists. New inputs go to build-fuzz/corpus/,
# faults found (crash, time-out, memory) to build-fuzz/findings/<target>/: keep each one as a
# fixture replayed by a test, then fix it. Exits non-zero when any target found a fault.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-10}"
build=build-fuzz

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DKELVANTO_BUILD_FUZZ=ON \
  -DKELVANTO_BUILD_TESTS=OFF -DKELVANTO_BUILD_BENCH=OFF -DKELVANTO_BUILD_TOOLS=OFF >/dev/null
cmake --build "$build" -j3 --target fuzz/all

failed=()
while IFS= read -r program; do
  target="$(basename "$program")"
  corpus="$build/corpus/$target"
  findings="$build/findings/$target"
  mkdir -p "$corpus" "$findings"
  seeds=()
  if [[ -d "tests/fixtures/fuzz/$target" ]]; then seeds=("tests/fixtures/fuzz/$target"); fi
  echo "== $target for ${seconds}s"
  if ! "$program" "$corpus" "${seeds[@]}" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
      -artifact_prefix="$findings/" -print_final_stats=1 2>"$build/$target.log"; then
    failed+=("$target")
    tail -n 40 "$build/$target.log"
  fi
  grep -E '^stat::number_of_executed_runs|^stat::peak_rss_mb' "$build/$target.log" || true
done < <(find "$build" -type f -perm -u+x -name 'fuzz_*' -not -path '*/CMakeFiles/*' | sort)

if ((${#failed[@]})); then
  echo "faults found by: ${failed[*]} (inputs in $build/findings/)"
  exit 1
fi
echo "no faults found"
