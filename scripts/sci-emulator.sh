#!/usr/bin/env bash
# Builds sci-emulator and runs it in the foreground: an SCI+ serial interface on a pseudo-terminal, on a
# simulated bus with traffic. The analyzer's SCI provider lists its link ($XDG_RUNTIME_DIR/sci-emulator.tty)
# beside the serial ports; without a runtime folder of the user's, this script and run.sh both use
# build/run/, so an analyzer started by run.sh finds it. Extra arguments go to the emulator (see --help),
# e.g. --plain or --rate 0.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
. scripts/configure.sh
build=${BUILD_DIR:-build}
use_runtime_folder "$build"
configure_build "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j3 --target sci-emulator
exec "$build/emulators/sci/sci-emulator" --rate 2 --seed 1 "$@"
