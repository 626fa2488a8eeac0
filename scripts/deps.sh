#!/usr/bin/env bash
# Installs what Kelvanto needs on Debian 12, in three sets. Safe to run again: it installs only
# what is missing.
#   scripts/deps.sh [program] [trial] [tests]
#     program  build and run the program (with a colour emoji font, and Xvfb for machines
#              without a display)
#     trial    the local trial stack: the trial backend's library, Node.js with the pinned
#              Firebase emulator (npm ci), Java for the Cloud Firestore emulator
#     tests    everything the tests use (the trial stack's parts included)
#   With no set named, all three: what scripts/test.sh and CI need.
set -euo pipefail
cd "$(dirname "$0")/.."

want_trial=0 want_tests=0
(($#)) || set -- program trial tests
for set_name in "$@"; do
  case "$set_name" in
    program) ;;  # always installed
    trial) want_trial=1 ;;
    tests) want_tests=1 want_trial=1 ;;
    *) echo "deps.sh: unknown set '$set_name' (program, trial or tests)" >&2; exit 2 ;;
  esac
done

# The program. The tests build it too, so every set starts from these.
packages=(
  build-essential cmake ninja-build pkg-config git ca-certificates lld
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite qt6-networkauth-dev fonts-noto-color-emoji
  qcoro-qt6-dev qtkeychain-qt6-dev libgl-dev
  libzip-dev libxlsxwriter-dev libgsf-1-dev libcsv-dev
  xvfb xauth imagemagick fonts-dejavu-core fonts-roboto-unhinted curl xdotool
)
if ((want_trial)); then
  packages+=(qt6-httpserver-dev python3)
  # Use the machine's own Node.js and Java when it has them.
  command -v npm >/dev/null 2>&1 || packages+=(nodejs npm)
  command -v java >/dev/null 2>&1 || packages+=(openjdk-17-jre-headless)
fi
if ((want_tests)); then
  # The MinGW-w64 cross compiler compiles the Windows-only self-update source.
  packages+=(python3-openpyxl ccache g++-mingw-w64-x86-64)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  echo "Installing ${#missing[@]} Debian packages: ${missing[*]} …"
  $SUDO apt-get update -q
  # dpkg syncs every unpacked file to disk one by one: minutes on a fresh machine. CI's machine is
  # set up again after a crash, so there it need not; a developer's machine keeps the safe default.
  unsafe_io=()
  [ -z "${CI:-}" ] || unsafe_io=(-o Dpkg::Options::=--force-unsafe-io)
  $SUDO apt-get install -y -q --no-install-recommends "${unsafe_io[@]}" "${missing[@]}"
fi

# The Firebase Authentication emulator, pinned by package-lock.json. KELVANTO_NPM_LATER=1 leaves it
# to the caller (scripts/test.sh installs it while the build runs: it waits on the network, not
# on the processor). A node_modules that is a link
# is shared with another checkout: never reinstalled from here (npm ci would empty the original).
# Otherwise it is installed when missing or when the lock file changed since the last install.
if ((want_trial)) && [ -f package-lock.json ] && [ -z "${KELVANTO_NPM_LATER:-}" ]; then
  lock_sum=$(sha256sum package-lock.json | cut -d' ' -f1)
  if [ -L node_modules ]; then
    [ -x node_modules/.bin/firebase ] ||
      echo "node_modules links to $(readlink node_modules), which has no Firebase emulator: install it there (npm ci)." >&2
  elif [ ! -x node_modules/.bin/firebase ] ||
    { [ -f node_modules/.kelvanto-lock-sum ] && [ "$(cat node_modules/.kelvanto-lock-sum)" != "$lock_sum" ]; }; then
    echo "Installing the pinned Firebase emulator tools (npm ci; a minute or more, quiet until done) …"
    npm ci --prefer-offline --no-audit --no-fund --loglevel=error
    echo "$lock_sum" >node_modules/.kelvanto-lock-sum
  fi
fi

# The Cloud Firestore emulator is not a Debian package: the trial stack and the tests that need it
# say so, with how to get it (tests/emulators/firestore/firestore_emulator.sh launcher).
