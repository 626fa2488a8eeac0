#!/usr/bin/env bash
# The local trial stack: the Firebase Authentication emulator with one authorised administrator,
# the Cloud Firestore emulator, and the trial backend answering from tools/trial_backend/seed,
# then Kelvanto pointed at all three. Everything listens on 127.0.0.1 and stops when Kelvanto closes.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
# KELVANTO_TRIAL_PREBUILT=1 runs what is already built in $KELVANTO_BUILD_DIR (screenshot scripts).
if [ -z "${KELVANTO_TRIAL_PREBUILT:-}" ]; then
  scripts/deps.sh
  scripts/build.sh
fi
build="${KELVANTO_BUILD_DIR:-build}"

state="$root/.trial"
mkdir -p "$state/home"
auth_port=9099
firestore_port=8085
backend_port=8787
project=demo-kelvanto
api_key=trial-api-key
admin_email="admin@kelvanto.test"
admin_password="${KELVANTO_TRIAL_PASSWORD:-trial-$(head -c 6 /dev/urandom | od -An -tx1 | tr -d ' \n')}"

pids=()
# Each service runs in a process group of its own, so stopping it stops its children too.
cleanup() { for p in "${pids[@]}"; do kill -- "-$p" 2>/dev/null || kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT

wait_for() {  # url, name
  for _ in $(seq 1 120); do
    curl -s -o /dev/null "$1" && return 0
    sleep 0.5
  done
  echo "$2 did not start; see $state/*.log" >&2
  exit 1
}

echo "Starting the Firebase Authentication emulator on 127.0.0.1:$auth_port …"
setsid npx --no-install firebase emulators:start --only auth --project "$project" >"$state/auth.log" 2>&1 &
pids+=($!)
wait_for "http://127.0.0.1:$auth_port/" "The Authentication emulator"

echo "Starting the Cloud Firestore emulator on 127.0.0.1:$firestore_port …"
launcher=$(dpkg -L google-cloud-cli-firestore-emulator 2>/dev/null | grep 'cloud_firestore_emulator$' | head -1 || true)
if [ -n "$launcher" ]; then
  rules=()
  [ -f firestore.rules ] && rules=(--rules="$root/firestore.rules")
  setsid "$launcher" start --host=127.0.0.1 --port=$firestore_port "${rules[@]}" >"$state/firestore.log" 2>&1 &
  pids+=($!)
  wait_for "http://127.0.0.1:$firestore_port/" "The Firestore emulator"
else
  echo "  (no Cloud Firestore emulator on this machine: groups will not load)"
fi

echo "Starting the trial backend on 127.0.0.1:$backend_port …"
setsid "$build/tools/trial_backend/kelvanto_trial_backend" --port $backend_port --seed tools/trial_backend/seed >"$state/backend.log" 2>&1 &
pids+=($!)
wait_for "http://127.0.0.1:$backend_port/health" "The trial backend"

# One authorised administrator.
auth="http://127.0.0.1:$auth_port/identitytoolkit.googleapis.com/v1"
curl -s -X DELETE -H "Authorization: Bearer owner" "http://127.0.0.1:$auth_port/emulator/v1/projects/$project/accounts" >/dev/null
uid=$(curl -s -X POST -H 'Content-Type: application/json' "$auth/accounts:signUp?key=$api_key" \
  -d "{\"email\":\"$admin_email\",\"password\":\"$admin_password\",\"returnSecureToken\":true}" |
  python3 -c 'import json,sys; print(json.load(sys.stdin)["localId"])')
curl -s -X POST -H 'Content-Type: application/json' -H 'Authorization: Bearer owner' \
  "$auth/projects/$project/accounts:update" \
  -d "{\"localId\":\"$uid\",\"customAttributes\":\"{\\\"admin\\\":true,\\\"status\\\":\\\"authorised\\\"}\"}" >/dev/null
if [ -n "$launcher" ]; then
  python3 tools/trial_backend/seed_firestore.py "127.0.0.1:$firestore_port" "$project" "$uid" \
    tests/fixtures/seed/groups.json >>"$state/firestore.log" 2>&1 ||
    echo "  (the trial groups could not be loaded; see $state/firestore.log)"
fi

cat <<MSG

Trial stack ready.
  Sign in as:  $admin_email
  Password:    $admin_password
  Logs:        $state/*.log
Close Kelvanto to stop everything.

MSG

export FIREBASE_AUTH_EMULATOR_HOST=127.0.0.1:$auth_port
export FIRESTORE_EMULATOR_HOST=127.0.0.1:$firestore_port
export KELVANTO_BACKEND_URL=http://127.0.0.1:$backend_port
export KELVANTO_FIREBASE_PROJECT_ID=$project
export KELVANTO_FIREBASE_API_KEY=$api_key
export XAUTHORITY="${XAUTHORITY:-$HOME/.Xauthority}"
export HOME="$state/home"   # a separate local store and preferences for the trial
program="$build/src/app/kelvanto"
if [ -z "${DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found: running under Xvfb."
  xvfb-run -a -s "-screen 0 1280x800x24" "$program" "$@"
else
  "$program" "$@"
fi
