#!/usr/bin/env bash
# Sets up a fresh machine, builds, and starts the system on the emulated USB interface: pebra-emulator
# with two interfaces on a simulated bus with traffic, and QuenorServer serving them. Both run in the
# foreground and end together (Ctrl-C); lines typed here go to the emulator. Without a display the
# server runs offscreen. Arguments go to the emulator (see scripts/server.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
fi
exec scripts/server.sh --interfaces 2 --gear 8 --devices 2 --rate 2 --seed 1 "$@"
