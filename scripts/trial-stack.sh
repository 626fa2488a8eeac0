#!/usr/bin/env bash
# The local trial stack without the program: the Firebase Authentication emulator with one
# authorised administrator, the Cloud Firestore emulator and the trial backend, all on 127.0.0.1;
# then runs the given command with the stack's settings in its environment and stops everything
# when it ends. scripts/trial.sh builds what is needed and runs Kelvanto in it.
#   scripts/trial-stack.sh command [arguments…]
# KELVANTO_BUILD_DIR is where the trial backend was built (build); KELVANTO_TRIAL_PASSWORD sets
# the administrator's password (else a random one is printed).
#
# Several stacks may start on one machine at the same moment: a service is used only once the
# process this stack started is alive and listening on its port itself; when it could not bind
# (another stack took the port between the check and the bind) it is started again on other
# ports; and nothing is written to a service this stack did not start.
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 command [arguments…]" >&2; exit 2; }
cd "$(dirname "$0")/.."
root=$(pwd)
build="${KELVANTO_BUILD_DIR:-build}"

state="$root/.trial"
mkdir -p "$state/home"
# This run's configuration and logs; those of stacks no longer running are cleared.
for old in "$state"/run-*; do
  if [ -d "$old" ] && ! kill -0 "${old##*-}" 2>/dev/null; then rm -rf "$old"; fi
done
run="$state/run-$$"
mkdir -p "$run"
project=demo-kelvanto
api_key=trial-api-key
admin_email="admin@kelvanto.test"
admin_password="${KELVANTO_TRIAL_PASSWORD:-trial-$(head -c 6 /dev/urandom | od -An -tx1 | tr -d ' \n')}"

port_free() { ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
# The usual port when it is free, else another. Only a hint: another stack can still take it
# before the bind, which start_service finds out.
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

# Whether a process of session `sid` (a service this stack started with setsid, and its children)
# is the one listening on 127.0.0.1:port; whoever else answers there is not ours.
ours_listening() {  # port sid
  local p
  for p in $(ss -Hltnp "sport = :$1" 2>/dev/null | grep -o 'pid=[0-9]*' | cut -d= -f2 | sort -u); do
    [ "$(ps -o sid= -p "$p" 2>/dev/null | tr -d ' ')" = "$2" ] && return 0
  done
  return 1
}

pids=()
stop_group() {  # pid: the service and its children
  kill -- "-$1" 2>/dev/null || kill "$1" 2>/dev/null || true
  for _ in $(seq 1 50); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done
  kill -9 -- "-$1" 2>/dev/null || true
}
cleanup() { for p in "${pids[@]}"; do stop_group "$p"; done; }
trap cleanup EXIT
trap 'exit 130' INT TERM

# Starts a service with its launch function (which sets service_pid), and waits until that very
# process listens on its port and answers `path` there. A service that dies or never listens
# (its port was taken) is stopped and started again on other ports, a few times.
#   start_service name launch port-variable path [other port variables the service binds…]
start_service() {
  local name=$1 launch=$2 port_var=$3 path=$4 attempt v
  shift 4
  for attempt in 1 2 3 4 5; do
    echo "Starting $name on 127.0.0.1:${!port_var} …"
    "$launch"
    for _ in $(seq 1 240); do
      kill -0 "$service_pid" 2>/dev/null || break
      if ours_listening "${!port_var}" "$service_pid" && curl -s -o /dev/null "http://127.0.0.1:${!port_var}$path"; then
        pids+=("$service_pid")
        return 0
      fi
      sleep 0.5
    done
    stop_group "$service_pid"
    echo "  It could not listen on 127.0.0.1:${!port_var} (another stack took the port?): trying other ports."
    for v in "$port_var" "$@"; do printf -v "$v" '%s' "$(pick_port $((20000 + RANDOM % 20000)))"; done
  done
  echo "$name did not start; see $run/*.log" >&2
  exit 1
}

launch_auth() {
  cat >"$run/firebase.json" <<JSON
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
  # TMPDIR: the emulator suite's locator file is this run's, not shared with another stack's.
  (cd "$run" && CI=true NO_UPDATE_NOTIFIER=1 TMPDIR="$run" exec setsid "$root/node_modules/.bin/firebase" \
    emulators:start --only auth --project "$project" --config "$run/firebase.json" >>"$run/auth.log" 2>&1 </dev/null) &
  service_pid=$!
}
start_service "the Firebase Authentication emulator" launch_auth auth_port / hub_port logging_port
auth_pid=$service_pid

launcher=$(bash tests/emulators/firestore/firestore_emulator.sh launcher) || true
firestore_pid=""
launch_firestore() {
  local rules=()
  [ -f firestore.rules ] && rules=(--rules="$root/firestore.rules")
  setsid "$launcher" start --host=127.0.0.1 --port="$firestore_port" "${rules[@]}" >>"$run/firestore.log" 2>&1 </dev/null &
  service_pid=$!
}
if [ -n "$launcher" ]; then
  start_service "the Cloud Firestore emulator" launch_firestore firestore_port /
  firestore_pid=$service_pid
else
  echo "  Without it the company groups do not load; everything else works."
fi

launch_backend() {
  # Its "/admin" requests act on the Authentication emulator's accounts.
  FIREBASE_AUTH_EMULATOR_HOST="127.0.0.1:$auth_port" KELVANTO_TRIAL_PROJECT="$project" \
    setsid "$build/tools/trial_backend/kelvanto_trial_backend" --port "$backend_port" --seed tools/trial_backend/seed \
    >>"$run/backend.log" 2>&1 </dev/null &
  service_pid=$!
}
start_service "the trial backend" launch_backend backend_port /health
backend_pid=$service_pid

# One authorised administrator, on this stack's own Authentication emulator only.
if ! ours_listening "$auth_port" "$auth_pid"; then
  echo "The Authentication emulator on 127.0.0.1:$auth_port is no longer this stack's; its accounts are left alone." >&2
  exit 1
fi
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
if [ -n "$firestore_pid" ]; then
  if ours_listening "$firestore_port" "$firestore_pid"; then
    # The backend hears of the seeded groups too, as it hears of every group the program changes.
    mirror=()
    ours_listening "$backend_port" "$backend_pid" && mirror=(--backend "http://127.0.0.1:$backend_port")
    python3 tools/trial_backend/seed_firestore.py "127.0.0.1:$firestore_port" "$project" "$uid" \
      tests/fixtures/seed/groups.json "${mirror[@]}" >>"$run/firestore.log" 2>&1 ||
      echo "  (the trial groups could not be loaded; see $run/firestore.log)"
  else
    echo "  (the Firestore emulator on 127.0.0.1:$firestore_port is no longer this stack's; no groups loaded)"
  fi
fi

cat <<MSG

Trial stack ready.
  Sign in as:  $admin_email
  Password:    $admin_password
  Logs:        $run/*.log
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
"$@"
