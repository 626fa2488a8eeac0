#!/usr/bin/env bash
# Starts or stops the Cloud Firestore emulator for the tests (a CTest fixture).
#   firestore_emulator.sh start <state-dir> <rules-file>
#   firestore_emulator.sh stop  <state-dir>
#   firestore_emulator.sh launcher          (prints the emulator's launcher, or how to get it)
# start picks a free port on 127.0.0.1, loads the security rules, waits until the emulator
# answers and writes "127.0.0.1:<port>" to <state-dir>/host; stop ends the process it started.
set -euo pipefail
action=${1:?start, stop or launcher}

# The emulator is not in Debian: it comes with the Google Cloud CLI's own apt repository.
find_launcher() {
  local launcher
  launcher=$(dpkg -L google-cloud-cli-firestore-emulator 2>/dev/null | grep 'cloud_firestore_emulator$' | head -1 || true)
  if [ -z "$launcher" ]; then
    echo "The Cloud Firestore emulator is not installed: add the Google Cloud CLI apt repository" \
      "(https://cloud.google.com/sdk/docs/install#deb), then: apt-get install google-cloud-cli-firestore-emulator" >&2
    return 1
  fi
  echo "$launcher"
}
if [ "$action" = launcher ]; then
  find_launcher
  exit
fi

state=${2:?state directory}
mkdir -p "$state"

stop_started() {
  if [ -f "$state/pid" ]; then
    pid=$(cat "$state/pid")
    # The launcher runs in a process group of its own (setsid): end that group, and only it.
    if kill -0 "$pid" 2>/dev/null; then
      kill -- "-$pid" 2>/dev/null || kill "$pid" 2>/dev/null || true
      for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
      kill -9 -- "-$pid" 2>/dev/null || true
    fi
    rm -f "$state/pid"
  fi
  rm -f "$state/host"
}

# The emulator answers "/" long before its first document request is quick: on two busy
# cores a cold emulator took over 15 s for the first writes, and the tests that started
# with it timed out. Write, read, query and commit, and read as a user through the security rules,
# until a round answers within two seconds.
warm_up() {
  local base="http://127.0.0.1:${1#*:}/v1/projects/kelvanto-warm-up/databases/(default)/documents"
  local round started user
  # An unsigned token of an admitted user, as the tests send, so the security rules run too.
  user="$(printf '{"alg":"none","typ":"JWT"}' | base64 -w0 | tr '+/' '-_' | tr -d '=').$(
    printf '{"sub":"warm-up","user_id":"warm-up","status":"authorised"}' | base64 -w0 | tr '+/' '-_' | tr -d '=')."
  for round in $(seq 1 60); do
    started=$(date +%s%N)
    curl -s -o /dev/null -m 60 -X PATCH -H "Authorization: Bearer owner" -H "Content-Type: application/json" \
      -d "{\"fields\":{\"round\":{\"integerValue\":\"$round\"}}}" "$base/warmUp/doc$round" || true
    curl -s -o /dev/null -m 60 -H "Authorization: Bearer owner" "$base/warmUp/doc$round" || true
    curl -s -o /dev/null -m 60 -X POST -H "Authorization: Bearer owner" -H "Content-Type: application/json" \
      -d '{"structuredQuery":{"from":[{"collectionId":"warmUp"}],"where":{"fieldFilter":{"field":{"fieldPath":"round"},"op":"GREATER_THAN","value":{"integerValue":"0"}}}}}' \
      "$base:runQuery" || true
    curl -s -o /dev/null -m 60 -H "Authorization: Bearer $user" "$base/groups/warm-up-$round" || true
    curl -s -o /dev/null -m 60 -X POST -H "Authorization: Bearer owner" -H "Content-Type: application/json" \
      -d "{\"writes\":[{\"update\":{\"name\":\"projects/kelvanto-warm-up/databases/(default)/documents/warmUp/commit$round\",\"fields\":{}}}]}" \
      "$base:commit" || true
    echo "Warm-up round $round: $(( ($(date +%s%N) - started) / 1000000 )) ms"
    if [ $(( ($(date +%s%N) - started) / 1000000 )) -lt 2000 ] && [ "$round" -ge 3 ]; then
      echo "Warmed up in $round rounds"
      return 0
    fi
  done
}

port_free() { ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

case "$action" in
  start)
    rules=${3:?rules file}
    stop_started  # a run that crashed may have left ours behind
    launcher=$(find_launcher) || exit 1
    port=""
    for _ in $(seq 1 50); do
      candidate=$((20000 + RANDOM % 20000))
      if port_free "$candidate"; then port=$candidate; break; fi
    done
    [ -n "$port" ] || { echo "No free port for the Firestore emulator." >&2; exit 1; }
    setsid "$launcher" start --host=127.0.0.1 --port="$port" --rules="$rules" >"$state/emulator.log" 2>&1 < /dev/null &
    echo $! >"$state/pid"
    for _ in $(seq 1 240); do
      if curl -s -o /dev/null "http://127.0.0.1:$port/"; then
        warm_up "127.0.0.1:$port"
        echo "127.0.0.1:$port" >"$state/host"
        echo "Cloud Firestore emulator on 127.0.0.1:$port"
        exit 0
      fi
      if ! kill -0 "$(cat "$state/pid")" 2>/dev/null; then break; fi
      sleep 0.5
    done
    echo "The Cloud Firestore emulator did not start:" >&2
    tail -20 "$state/emulator.log" >&2 || true
    stop_started
    exit 1
    ;;
  stop)
    stop_started
    ;;
  *)
    echo "usage: $0 start|stop <state-dir> [rules-file] | launcher" >&2
    exit 2
    ;;
esac
