#!/usr/bin/env bash
# Builds pebra-emulator and runs it in the foreground: two emulated USB interfaces (the second answers the
# handshake with the link key) on a simulated bus with traffic. Extra arguments go to the emulator
# (see --help). Point programs at it with the PEBRA_EMULATOR_SOCKET line it prints: by default
# pebra-emulator.sock in the runtime folder ($XDG_RUNTIME_DIR, or build/run/ when none is set).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
. scripts/configure.sh
build=${BUILD_DIR:-build}
use_runtime_folder "$build"
configure_build "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target pebra-emulator
exec "$build/emulators/pebra/pebra-emulator" \
  --socket "${PEBRA_EMULATOR_SOCKET:-$XDG_RUNTIME_DIR/pebra-emulator.sock}" \
  --interfaces 2 --key first,second --gear 8 --devices 2 --rate 2 --seed 1 "$@"
