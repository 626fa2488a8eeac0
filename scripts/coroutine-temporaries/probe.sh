#!/usr/bin/env bash
# Builds probe.cpp with this machine's g++ under AddressSanitizer and runs each form on its own.
# Prints each form with "safe" or "UNSAFE". Needs qt6-base-dev and qcoro-qt6-dev.
set -euo pipefail
cd "$(dirname "$0")"
out="${TMPDIR:-/tmp}/kelvanto-coroutine-probe"
g++ --version | head -1
# shellcheck disable=SC2046
g++ -std=c++20 -g -fsanitize=address -fPIC $(pkg-config --cflags Qt6Core) -I/usr/include/qcoro6 \
  -I/usr/include/qcoro6/qcoro -I/usr/include/qcoro6/QCoro probe.cpp -o "$out" \
  $(pkg-config --libs Qt6Core) -lQCoro6Core
count=$("$out")
for ((i = 0; i < count; i++)); do
  if ! line=$(ASAN_OPTIONS=detect_leaks=0 "$out" "$i" 2>/dev/null) || [ -z "$line" ]; then
    printf '%-90s %s\n' "$("$out" "$i" text)" "UNSAFE (use after free)"
  else
    echo "$line"
  fi
done
