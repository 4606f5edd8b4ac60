#!/usr/bin/env bash
# Sets up a fresh machine, builds the programs of the demo and starts the analyzer on a small simulated
# installation (scripts/test.sh builds everything, the tests and benchmarks too):
# pebra-emulator plays one USB interface on a bus with six control gear, three control devices and an
# eDALI control, with traffic at real wire timing, and Tarvex connects to it, starting QuenorServer itself.
# The demo keeps its settings in build/demo/ (or the folder DEMO_HOME names), not in your own; without a
# runtime folder of your own (XDG_RUNTIME_DIR), the programs share build/run/ with those of emulator.sh,
# sci-emulator.sh and server.sh. Lines typed here, or piped in, go to the emulator ("help" lists its
# commands, e.g. "busdown", "busup", "unplug PB000001"); the demo goes on when that input ends. Closing
# the window or Ctrl-C ends the demo. Arguments go to the emulator (for example --rate 20 or --gear 16).
# A QuenorServer that already runs for you must be ended first.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
. scripts/configure.sh
build=${BUILD_DIR:-build}
use_runtime_folder "$build"
jobs=$(nproc)
echo "run.sh: configuring the build in $build/ ..."
configure_build "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# Only what the demo starts: the analyzer, the server it starts and the emulator (the change log and the
# resources come with the analyzer).
echo "run.sh: building Tarvex, QuenorServer and pebra-emulator with $jobs jobs ..."
cmake --build "$build" -j"$jobs" --target Tarvex QuenorServer pebra-emulator

if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  cat >&2 <<'TEXT'
run.sh: the programs are built, but there is no display to show the analyzer's window on.
Start scripts/run.sh again from a desktop session (DISPLAY or WAYLAND_DISPLAY set), or from ssh -X.
Without a display, scripts/screenshots.sh runs the same installation under Xvfb and writes pictures of
the window and its tool windows (docs/screens/).
TEXT
  exit 1
fi

# BUILD_DIR may be relative or absolute.
demo=$(realpath -m "${DEMO_HOME:-$build/demo}")
. scripts/demo-environment.sh "$demo"
emulator_pid=
stop() {
  trap - EXIT INT TERM
  [ -n "$emulator_pid" ] && kill "$emulator_pid" 2>/dev/null || true
  wait 2>/dev/null || true
}
trap stop EXIT INT TERM
# The emulator takes this terminal's input for its commands.
start_demo_emulator --rate 5 "$@"
echo "run.sh: starting Tarvex on the emulated interface PB000001 (settings in $demo/) ..."
"$build/app/Tarvex"
