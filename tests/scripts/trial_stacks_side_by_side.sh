#!/usr/bin/env bash
# Two trial stacks started in the same second, both wanting the usual ports: each must end up with
# its own emulators and backend (or say plainly that it could not start), and neither may change
# the other's accounts.
#   trial_stacks_side_by_side.sh <build dir>
# Exits 77 (skipped) without the Authentication emulator or a built trial backend.
set -euo pipefail
build=$(realpath "${1:?build dir}")
cd "$(dirname "$0")/../.."
[ -x node_modules/.bin/firebase ] || { echo "No Firebase emulator (scripts/deps.sh trial)."; exit 77; }
[ -x "$build/tools/trial_backend/kelvanto_trial_backend" ] || { echo "No trial backend in $build."; exit 77; }

work=$(mktemp -d)
stacks=()
finish() {
  for p in "${stacks[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap finish EXIT

# What each stack runs once it says it is ready: writes its settings, waits for the other stack,
# then checks that its own administrator still signs in with its own password on its own
# emulator, and waits until the other has checked too before its stack stops.
cat >"$work/probe.sh" <<'PROBE'
#!/usr/bin/env bash
set -euo pipefail
me=$1 other=$2 work=$3
printf '%s %s %s\n' "$FIREBASE_AUTH_EMULATOR_HOST" "$FIRESTORE_EMULATOR_HOST" "$KELVANTO_BACKEND_URL" >"$work/$me.ready"
for _ in $(seq 1 600); do [ -f "$work/$other.ready" ] || [ -f "$work/$other.failed" ] && break; sleep 0.5; done
sign_in() {
  curl -s -X POST -H 'Content-Type: application/json' \
    "http://$FIREBASE_AUTH_EMULATOR_HOST/identitytoolkit.googleapis.com/v1/accounts:signInWithPassword?key=$KELVANTO_FIREBASE_API_KEY" \
    -d "{\"email\":\"admin@kelvanto.test\",\"password\":\"$KELVANTO_TRIAL_PASSWORD\",\"returnSecureToken\":true}" |
    python3 -c 'import json,sys; sys.exit(0 if "idToken" in json.load(sys.stdin) else 1)'
}
if sign_in && curl -sf -o /dev/null "$KELVANTO_BACKEND_URL/health"; then echo ok >"$work/$me.checked"; else echo bad >"$work/$me.checked"; fi
for _ in $(seq 1 600); do [ -f "$work/$other.checked" ] || [ -f "$work/$other.failed" ] && break; sleep 0.5; done
PROBE
chmod +x "$work/probe.sh"

start() {  # name other
  ( KELVANTO_BUILD_DIR="$build" KELVANTO_TRIAL_PASSWORD="password-of-$1" \
      scripts/trial-stack.sh "$work/probe.sh" "$1" "$2" "$work" >"$work/$1.log" 2>&1 ||
      touch "$work/$1.failed" ) &
  stacks+=($!)
}
start a b
start b a
for p in "${stacks[@]}"; do wait "$p" || true; done
stacks=()

status=0
for s in a b; do
  echo "---- stack $s"
  cat "$work/$s.log"
done
for s in a b; do
  if [ -f "$work/$s.failed" ] && [ ! -f "$work/$s.ready" ]; then
    # Not starting is allowed only when it says so.
    grep -q "did not start\|no longer this stack's" "$work/$s.log" ||
      { echo "FAIL: stack $s ended without a stack and without saying why"; status=1; }
    continue
  fi
  [ "$(cat "$work/$s.checked" 2>/dev/null)" = ok ] ||
    { echo "FAIL: stack $s: its administrator no longer signs in on its own emulator, or its backend is gone"; status=1; }
done
if [ -f "$work/a.ready" ] && [ -f "$work/b.ready" ]; then
  read -r -a a <"$work/a.ready"
  read -r -a b <"$work/b.ready"
  for i in 0 1 2; do
    [ "${a[$i]}" != "${b[$i]}" ] || { echo "FAIL: both stacks use ${a[$i]}"; status=1; }
  done
fi
[ "$status" = 0 ] && echo "Two stacks side by side: each has its own emulators and backend."
exit "$status"
