#!/usr/bin/env bash
# Builds, then starts the emulated USB interfaces (pebra-emulator) and the interface server
# QuenorServer on them. Both run in the foreground of this terminal and end together: when either
# one ends, or on Ctrl-C. Lines typed here go to the emulator ("help" lists its commands, e.g.
# "unplug PB000001", "replug PB000001", "busdown", "busup"). Arguments go to pebra-emulator
# (for example --interfaces 3 or --rate 10). Without a runtime folder of the user's (XDG_RUNTIME_DIR), both
# get build/run/: a second start meets the server of the first there and ends at once.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
. scripts/configure.sh
build=${BUILD_DIR:-build}
use_runtime_folder "$build"
configure_build "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j6 --target QuenorServer pebra-emulator

export PEBRA_EMULATOR_SOCKET=${PEBRA_EMULATOR_SOCKET:-$XDG_RUNTIME_DIR/pebra-emulator-$(id -u).sock}

pids=()
stop() {
  trap - EXIT INT TERM
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap stop EXIT INT TERM

# The emulator keeps this terminal's input for its commands.
"$build/emulators/pebra/pebra-emulator" --socket "$PEBRA_EMULATOR_SOCKET" "$@" <&0 &
pids+=($!)
for _ in $(seq 100); do
  [ -S "$PEBRA_EMULATOR_SOCKET" ] && break
  sleep 0.05
done

# The server logs to standard error; without a system tray it still serves.
"$build/server/QuenorServer" &
pids+=($!)

status=0
wait -n "${pids[@]}" || status=$?
echo "server.sh: a program ended (status $status); stopping the other." >&2
exit "$status"
