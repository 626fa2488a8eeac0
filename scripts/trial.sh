#!/usr/bin/env bash
# The local trial stack: the Firebase Authentication emulator with one authorised administrator,
# the Cloud Firestore emulator, and the trial backend answering from tools/trial_backend/seed and
# keeping what it is sent in memory; then Kelvanto pointed at all three. Everything listens on
# 127.0.0.1 and stops when Kelvanto closes. Installs and builds only the program and the stack's
# parts. scripts/run.sh starts this by itself for a build without backend or Firebase settings.
#   scripts/trial.sh [Kelvanto's own arguments…]
# KELVANTO_TRIAL_PASSWORD sets the administrator's password (else a random one is printed).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build="${KELVANTO_BUILD_DIR:-build}"

# KELVANTO_TRIAL_PREBUILT=1 runs what is already built in $KELVANTO_BUILD_DIR (screenshot scripts).
if [ -z "${KELVANTO_TRIAL_PREBUILT:-}" ]; then
  scripts/deps.sh program trial
  # A new build folder holds the program and what this stack needs: no tests, benchmarks or tools;
  # its files are compiled in batches, several times quicker than one by one on a first build.
  if [ ! -f "$build/CMakeCache.txt" ]; then
    export KELVANTO_CMAKE_ARGS="-DKELVANTO_BUILD_TESTS=OFF -DKELVANTO_BUILD_BENCH=OFF -DKELVANTO_BUILD_TOOLS=OFF -DKELVANTO_UNITY_BUILD=ON ${KELVANTO_CMAKE_ARGS:-}"
  fi
  scripts/build.sh --configure
  # A folder configured before Qt HTTP Server was installed has no trial backend yet: look again.
  if ! ninja -C "$build" -t query kelvanto_trial_backend >/dev/null 2>&1; then
    echo "Configuring $build/ again for the trial backend …"
    cmake "$build" >"$build/configure.log" 2>&1 || { cat "$build/configure.log" >&2; exit 1; }
  fi
  scripts/build.sh kelvanto kelvanto_trial_backend
fi

state="$root/.trial"
mkdir -p "$state/home"
project=demo-kelvanto
api_key=trial-api-key
admin_email="admin@kelvanto.test"
admin_password="${KELVANTO_TRIAL_PASSWORD:-trial-$(head -c 6 /dev/urandom | od -An -tx1 | tr -d ' \n')}"

port_free() { ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
# The usual port when it is free, else another: a second stack on the machine never answers for ours.
pick_port() {
  local p=$1
  while ! port_free "$p"; do p=$((20000 + RANDOM % 20000)); done
  echo "$p"
}
auth_port=$(pick_port 9099)
hub_port=$(pick_port 4400)
logging_port=$(pick_port 4500)
firestore_port=$(pick_port 8085)
backend_port=$(pick_port 8787)

pids=()
# Each service runs in a process group of its own, so stopping it stops its children too.
cleanup() { for p in "${pids[@]}"; do kill -- "-$p" 2>/dev/null || kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT

wait_for() {  # url, name, pid
  for _ in $(seq 1 240); do
    curl -s -o /dev/null "$1" && return 0
    kill -0 "$3" 2>/dev/null || break
    sleep 0.5
  done
  echo "$2 did not start; see $state/*.log" >&2
  exit 1
}

cat >"$state/firebase.json" <<JSON
{
  "emulators": {
    "auth": { "host": "127.0.0.1", "port": $auth_port },
    "hub": { "host": "127.0.0.1", "port": $hub_port },
    "logging": { "host": "127.0.0.1", "port": $logging_port },
    "ui": { "enabled": false },
    "singleProjectMode": true
  }
}
JSON
echo "Starting the Firebase Authentication emulator on 127.0.0.1:$auth_port (takes a few seconds) …"
(cd "$state" && CI=true NO_UPDATE_NOTIFIER=1 exec setsid "$root/node_modules/.bin/firebase" emulators:start \
  --only auth --project "$project" --config "$state/firebase.json" >"$state/auth.log" 2>&1 </dev/null) &
pids+=($!)
wait_for "http://127.0.0.1:$auth_port/" "The Authentication emulator" "${pids[-1]}"

launcher=$(bash tests/emulators/firestore/firestore_emulator.sh launcher) || true
if [ -n "$launcher" ]; then
  echo "Starting the Cloud Firestore emulator on 127.0.0.1:$firestore_port …"
  rules=()
  [ -f firestore.rules ] && rules=(--rules="$root/firestore.rules")
  setsid "$launcher" start --host=127.0.0.1 --port="$firestore_port" "${rules[@]}" >"$state/firestore.log" 2>&1 </dev/null &
  pids+=($!)
  wait_for "http://127.0.0.1:$firestore_port/" "The Firestore emulator" "${pids[-1]}"
else
  echo "  Without it the company groups do not load; everything else works."
fi

# Another stack starting at the same moment can take the port between the check and the bind; the
# backend then exits at once, and another stack's backend must never answer for ours: try another port.
for attempt in 1 2 3; do
  echo "Starting the trial backend on 127.0.0.1:$backend_port …"
  # Its "/admin" requests act on the Authentication emulator's accounts.
  FIREBASE_AUTH_EMULATOR_HOST="127.0.0.1:$auth_port" KELVANTO_TRIAL_PROJECT="$project" \
    setsid "$build/tools/trial_backend/kelvanto_trial_backend" --port "$backend_port" --seed tools/trial_backend/seed \
    >"$state/backend.log" 2>&1 </dev/null &
  backend_pid=$!
  wait_for "http://127.0.0.1:$backend_port/health" "The trial backend" "$backend_pid"
  sleep 0.5
  if kill -0 "$backend_pid" 2>/dev/null; then pids+=("$backend_pid"); break; fi
  [ "$attempt" = 3 ] && { echo "The trial backend could not listen; see $state/backend.log" >&2; exit 1; }
  backend_port=$(pick_port $((20000 + RANDOM % 20000)))
done

# One authorised administrator.
auth="http://127.0.0.1:$auth_port/identitytoolkit.googleapis.com/v1"
curl -s -X DELETE -H "Authorization: Bearer owner" "http://127.0.0.1:$auth_port/emulator/v1/projects/$project/accounts" >/dev/null
uid=$(curl -s -X POST -H 'Content-Type: application/json' "$auth/accounts:signUp?key=$api_key" \
  -d "{\"email\":\"$admin_email\",\"password\":\"$admin_password\",\"returnSecureToken\":true}" |
  python3 -c 'import json,sys; print(json.load(sys.stdin)["localId"])')
curl -s -X POST -H 'Content-Type: application/json' -H 'Authorization: Bearer owner' \
  "$auth/projects/$project/accounts:update" \
  -d "{\"localId\":\"$uid\",\"customAttributes\":\"{\\\"admin\\\":true,\\\"status\\\":\\\"authorised\\\"}\"}" >/dev/null
# The seed's other accounts (waiting for approval, disabled), so they can be tried at once.
python3 - "$auth" "$api_key" "$project" tools/trial_backend/seed/95_admin.json <<'PY' ||
import json, sys, urllib.request
base, key, project, seed = sys.argv[1:5]
def post(path, body, owner=False):
    headers = {"Content-Type": "application/json"}
    if owner:
        headers["Authorization"] = "Bearer owner"
    request = urllib.request.Request(base + path, json.dumps(body).encode(), headers)
    with urllib.request.urlopen(request, timeout=10) as reply:
        return json.load(reply)
for user in json.load(open(seed))["GET /admin/users"]["users"]:
    if "password" not in user:
        continue
    made = post("/accounts:signUp?key=" + key,
                {"email": user["email"], "password": user["password"], "returnSecureToken": True})
    post("/projects/" + project + "/accounts:update",
         {"localId": made["localId"], "customAttributes": json.dumps(user.get("claims", {}))}, owner=True)
PY
  echo "  (the seed's pending and disabled accounts could not be made; see the Authentication emulator)"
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
# The trial's own support address for the help sheet, settings and approval screens.
export KELVANTO_SUPPORT_EMAIL="${KELVANTO_SUPPORT_EMAIL:-support@kelvanto.co.uk}"
export XAUTHORITY="${XAUTHORITY:-$HOME/.Xauthority}"
export HOME="$state/home"   # a separate local store and preferences for the trial
. scripts/allocator.sh
scripts/with-display.sh "$build/src/app/kelvanto" "$@"
