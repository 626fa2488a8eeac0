#!/usr/bin/env bash
# Starts the Firebase Authentication emulator for the tests, offline, on free loopback ports.
#   start_auth_emulator.sh <repository root> <state folder>
# Leaves "<state>/host" (127.0.0.1:<port>) once the emulator answers, and "<state>/pid".
set -euo pipefail

repo="$1"
state="$2"
mkdir -p "$state"
rm -f "$state/host"

# A previous run that was not stopped.
if [[ -f "$state/pid" ]]; then
  bash "$(dirname "$0")/stop_auth_emulator.sh" "$state" || true
fi

firebase="$repo/node_modules/.bin/firebase"
if [[ ! -x "$firebase" ]]; then
  echo "Installing the pinned firebase-tools (npm ci)…"
  (cd "$repo" && npm ci --no-audit --no-fund --loglevel=error)
fi

free_port() {
  node -e 'const s=require("net").createServer();s.listen(0,"127.0.0.1",()=>{console.log(s.address().port);s.close();});'
}
auth_port="$(free_port)"
hub_port="$(free_port)"
logging_port="$(free_port)"
while [[ "$hub_port" == "$auth_port" ]]; do hub_port="$(free_port)"; done
while [[ "$logging_port" == "$auth_port" || "$logging_port" == "$hub_port" ]]; do logging_port="$(free_port)"; done

cat > "$state/firebase.json" <<JSON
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

# Its own session and process group (setsid does not fork here: a background job of a script
# leads no group), so stopping it also ends the node processes it starts. Nothing of this script
# stays attached to CTest's output.
cd "$state"
CI=true NO_UPDATE_NOTIFIER=1 setsid "$firebase" emulators:start --only auth \
  --project demo-kelvanto --config "$state/firebase.json" > "$state/emulator.log" 2>&1 < /dev/null &
echo $! > "$state/pid"

for _ in $(seq 1 240); do
  if node -e "fetch('http://127.0.0.1:$auth_port/').then(r=>process.exit(r.ok?0:1)).catch(()=>process.exit(1))" 2>/dev/null; then
    echo "127.0.0.1:$auth_port" > "$state/host"
    echo "Auth emulator ready on 127.0.0.1:$auth_port"
    exit 0
  fi
  if ! kill -0 "$(cat "$state/pid")" 2>/dev/null; then
    echo "The Auth emulator stopped while starting:" >&2
    cat "$state/emulator.log" >&2
    exit 1
  fi
  sleep 0.5
done
echo "The Auth emulator did not answer in time:" >&2
cat "$state/emulator.log" >&2
bash "$(dirname "$0")/stop_auth_emulator.sh" "$state" || true
exit 1
