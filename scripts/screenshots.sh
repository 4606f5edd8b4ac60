#!/usr/bin/env bash
# Pictures of the analyzer and each of its tool windows, into docs/screens/ (or the folder given), made
# by the real program: Tarvex runs on a virtual X screen of 1366x768 (Xvfb) with the fresh settings of the
# demo, on pebra-emulator traffic, starts QuenorServer itself and, with TARVEX_SCREENS, opens its tool
# windows one after the other and saves what the screen shows, then closes. Needs no display of its own.
# Everything it runs lives in a temporary folder that goes afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
. scripts/configure.sh
build=${BUILD_DIR:-build}
use_runtime_folder "$build"
configure_build "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target Tarvex QuenorServer pebra-emulator

out=$(realpath -m "${1:-docs/screens}")
mkdir -p "$out"
home=$(mktemp -d "${TMPDIR:-/tmp}/tarvex-screens.XXXXXX")
emulator_pid=
stop() {
  trap - EXIT INT TERM
  [ -n "$emulator_pid" ] && kill "$emulator_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$home"
}
trap stop EXIT INT TERM

# A runtime folder of its own, so a server that runs for the user is left alone.
mkdir -m 700 "$home/run"
export HOME=$home
export XDG_RUNTIME_DIR=$home/run
export PEBRA_EMULATOR_SOCKET=$home/run/pebra.sock
# The demo's settings, as scripts/run.sh gives them to a new user, with this version's change log counted
# as seen so that it does not cover the pictures.
version=$(sed -n 's/.*Version\(Major\|Minor\|Patch\|Build\) = \([0-9]*\);.*/\2/p' app/ProductInfo.h | paste -sd.)
. scripts/demo-environment.sh "$home" "$version"
# No commands from the terminal: nothing typed while it runs may change the pictures.
start_demo_emulator --rate 20 </dev/null

rm -f "$out"/*.png
TARVEX_SCREENS=$out timeout 300 \
  xvfb-run -a -s "-screen 0 1366x768x24 -nolisten tcp" "$build/app/Tarvex"
ls -1 "$out"
