#!/usr/bin/env bash
# Stops the Auth emulator that start_auth_emulator.sh started (its whole process group).
#   stop_auth_emulator.sh <state folder>
set -uo pipefail

state="$1"
rm -f "$state/host"
[[ -f "$state/pid" ]] || exit 0
pid="$(cat "$state/pid")"
rm -f "$state/pid"
[[ "$pid" =~ ^[0-9]+$ ]] || exit 0

kill -TERM -- "-$pid" 2>/dev/null || kill -TERM "$pid" 2>/dev/null || exit 0
for _ in $(seq 1 40); do
  kill -0 -- "-$pid" 2>/dev/null || exit 0
  sleep 0.25
done
kill -KILL -- "-$pid" 2>/dev/null || true
exit 0
